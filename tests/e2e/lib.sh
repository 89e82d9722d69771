# The common part of the end-to-end tests: the real game under the X display that the test
# command started, driven with xdotool and checked on screen captures.
#
# Arguments of every test: GAME REPLAY MAKE_FIXTURE CHECK RUN_DIR. The game runs from
# RUN_DIR when it holds the demo's assets, otherwise from a folder of small test assets.
# A test that sets VD_E2E_SCREEN (WxHxD) before sourcing this runs on an X server of its
# own of that size (VD_E2E_WM=openbox adds the window manager); the others run on the X
# display the test command started. A test that cannot run (no display, a tool missing)
# fails: it is never skipped.
#
# Nothing here waits a fixed time: every wait polls for what the test needs, up to a
# deadline long enough for a cold first start on a loaded machine. On any failure the
# report names what was being waited for, the last thing seen, and the game's log.
set -euo pipefail

game=$1 replay=$2 make_fixture=$3 check=$4 run_dir=$5

cannot_run() {
  echo "FAILED, cannot run: $*"
  exit 1
}
for tool in xdotool xwd Xvfb; do
  command -v "$tool" >/dev/null || cannot_run "$tool is not installed"
done
if [ -n "${VD_E2E_SCREEN:-}" ]; then
  unset DISPLAY
  VD_XVFB_SCREEN=$VD_E2E_SCREEN VD_XVFB_WM=${VD_E2E_WM:-} \
    source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/xvfb.sh" ||
    cannot_run "no X server of $VD_E2E_SCREEN${VD_E2E_WM:+ with $VD_E2E_WM}"
fi
[ -n "${DISPLAY:-}" ] || cannot_run "DISPLAY is not set (the test command starts an X server)"

now_ms() {
  local t=${EPOCHREALTIME/[^0-9]/}  # microseconds; the separator follows the locale
  echo $((t / 1000))
}

work=$(mktemp -d)
game_pid=""
wid=""
waiting=""  # what the test is waiting for, if anything
seen=""     # the last answer of the condition waited for

report() {
  echo "---- failure report"
  [ -z "$waiting" ] || echo "waiting for: $waiting"
  [ -z "$seen" ] || echo "last seen: $seen"
  if [ -n "$game_pid" ] && kill -0 "$game_pid" 2>/dev/null; then
    echo "the game (pid $game_pid) is still running"
  fi
  if [ -f "$work/game.log" ]; then
    echo "---- the game's log ($(wc -c <"$work/game.log") bytes):"
    cat "$work/game.log"
    echo "---- end of the game's log"
  else
    echo "the game was not started"
  fi
  echo "captures and scripts kept in $work"
}

cleanup() {
  local status=$?
  [ "$status" -eq 0 ] || report
  # The game must be gone before the next test starts one. It may hang on the way out (a
  # lost X connection), so it gets 10 s after SIGTERM and then SIGKILL.
  if [ -n "$game_pid" ] && kill -0 "$game_pid" 2>/dev/null; then
    kill "$game_pid" 2>/dev/null || true
    local start
    start=$(now_ms)
    while kill -0 "$game_pid" 2>/dev/null && (($(now_ms) - start < 10000)); do sleep 0.1; done
    if kill -0 "$game_pid" 2>/dev/null; then
      echo "the game did not end on SIGTERM within 10 s: killed"
      kill -KILL "$game_pid" 2>/dev/null || true
    fi
  fi
  [ -z "$game_pid" ] || wait "$game_pid" 2>/dev/null || true
  if [ "$status" -eq 0 ]; then rm -rf "$work"; fi
  # An X server of the test's own goes last.
  if declare -F _vd_xvfb_stop >/dev/null; then _vd_xvfb_stop; fi
}
trap cleanup EXIT

fail() {
  echo "FAILED: $*"
  exit 1
}

# wait_until WHAT SECONDS COMMAND...: runs COMMAND until it succeeds. Fails when the
# deadline passes or the game ends first. COMMAND may set `seen` to say what it saw; the
# last of it is printed with the result.
wait_until() {
  local what=$1 limit=$2
  shift 2
  waiting="$what (up to $limit s)"
  seen=""
  local start
  start=$(now_ms)
  until seen="" && "$@"; do
    if [ -n "$game_pid" ] && ! kill -0 "$game_pid" 2>/dev/null; then
      "$@" && break  # it may have become true as the game ended
      local status=0
      wait "$game_pid" || status=$?
      fail "the game ended (status $status) while waiting for $what"
    fi
    (($(now_ms) - start < limit * 1000)) || fail "no $what after $limit s"
    sleep 0.1
  done
  echo "waited $(($(now_ms) - start)) ms for $what${seen:+ ($seen)}"
  waiting=""
  seen=""
}

reach_start=$(now_ms)
until xdotool getmouselocation >/dev/null 2>&1; do
  (($(now_ms) - reach_start < 10000)) || cannot_run "the display $DISPLAY cannot be reached"
  sleep 0.1
done

if [ -f "$run_dir/Anim.DXG" ] && [ -f "$run_dir/Curseurs.DXG" ] && [ -f "$run_dir/SND1.dxw" ] &&
  [ -f "$run_dir/SFX/Track3.mid" ]; then
  assets=$run_dir
else
  assets=$work/assets
  "$make_fixture" "$assets"
fi
echo "assets: $assets"

capture() {
  xwd -root -silent >"$work/$1.xwd"
}

# The game's own windows, once mapped: found by its process, so that a window left by an
# earlier program on the same display is never taken for it. `wid` is the top one. SDL may
# replace the first window it maps (a new X window for the renderer it picks), so the
# windows are looked up again at every use.
game_windows() {
  xdotool search --all --onlyvisible --pid "$game_pid" --name '^Valdrune 1\.03b$' 2>/dev/null ||
    true
}
window_shown() {
  wid=$(game_windows | tail -n 1)
  [ -n "$wid" ]
}

# Without a window manager the new window gets the focus only when asked, and may lose it.
has_focus() {
  local focus windows
  windows=$(game_windows)
  focus=$(xdotool getwindowfocus 2>/dev/null || true)
  if [ -n "$focus" ] && grep -qx "$focus" <<<"$windows"; then
    wid=$focus
    return 0
  fi
  wid=$(tail -n 1 <<<"$windows")
  if [ -z "$wid" ]; then
    seen="the game shows no window"
    return 1
  fi
  seen="the focus is on window ${focus:-none}, the game's are $(tr '\n' ' ' <<<"$windows")"
  xdotool windowfocus "$wid" 2>/dev/null || true
  return 1
}

# A frame was presented: the scene's area is no longer the one colour of an empty window.
frame_drawn() {
  capture frame || return 1
  seen=$("$check" varied "$work/frame.xwd" 0 220 600 380)
}

# Starts the game and waits until its window is up, has the keyboard focus and shows a
# frame. In a sanitizer build the leak check is off for the game alone: the GL driver that
# SDL loads under X keeps memory it never frees, from a library unloaded before the check
# can name it. The same game code runs with leak checking in the headless tests.
start_game() {
  (cd "$assets" && ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" exec "$game") \
    >"$work/game.log" 2>&1 &
  game_pid=$!
  wait_until "game window" 60 window_shown
  wait_until "keyboard focus on the game's window" 30 has_focus
  wait_until "first frame on the screen" 30 frame_drawn
}

# Keys go to the focused window: the focus is checked (and taken back) first.
send_key() {
  wait_until "keyboard focus on the game's window before $1" 30 has_focus
  xdotool key "$1"
}

game_ended() { ! kill -0 "$game_pid" 2>/dev/null; }

# Escape must end the game with status 0.
stop_game() {
  send_key Escape
  wait_until "end of the game after Escape" 30 game_ended
  local status=0
  wait "$game_pid" || status=$?
  [ "$status" -eq 0 ] || fail "the game ended with status $status"
  game_pid=""
}

# Runs the replay driver on the script given on standard input, in the assets' folder.
reference() {
  cat >"$work/script.txt"
  (cd "$assets" && "$replay" "$work/script.txt") || fail "the replay driver failed"
}

# scene_same A B: the scene below the overlay's text, the side panel, the wall's top-left
# part and the pebbles' left edge (left of the text) match; `seen` says how far they are off.
scene_same() {
  local a=$1 b=$2 rect out status=0
  seen=""
  for rect in "0 220 600 380" "600 0 200 600" "300 20 60 60" "20 20 10 120"; do
    # shellcheck disable=SC2086
    out=$("$check" same "$a" "$b" $rect) || status=1
    seen="${seen:+$seen; }$out"
  done
  return "$status"
}

# scene_shows NAME REFERENCE: a new capture NAME shows the scene of the reference picture.
scene_shows() {
  capture "$1" || return 1
  scene_same "$work/$1.xwd" "$2"
}
