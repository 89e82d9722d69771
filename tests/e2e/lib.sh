# The common part of the end-to-end tests: the real game under the X display that the test
# command started, driven with xdotool and checked on screen captures.
#
# Arguments of every test: GAME REPLAY MAKE_FIXTURE CHECK RUN_DIR. The game runs from
# RUN_DIR when it holds the demo's assets, otherwise from a folder of small test assets.
# Exit status 77 (skipped) when there is no display or a tool is missing.
set -euo pipefail

game=$1 replay=$2 make_fixture=$3 check=$4 run_dir=$5

skip() {
  echo "skipped: $*"
  exit 77
}
[ -n "${DISPLAY:-}" ] || skip "DISPLAY is not set"
for tool in xdotool xwd; do
  command -v "$tool" >/dev/null || skip "$tool is not installed"
done
xdotool getmouselocation >/dev/null 2>&1 || skip "the display $DISPLAY cannot be reached"

work=$(mktemp -d)
game_pid=""
cleanup() {
  if [ -n "$game_pid" ] && kill -0 "$game_pid" 2>/dev/null; then kill "$game_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

if [ -f "$run_dir/Anim.DXG" ] && [ -f "$run_dir/Curseurs.DXG" ] && [ -f "$run_dir/SND1.dxw" ] &&
   [ -f "$run_dir/SFX/Track3.mid" ]; then
  assets=$run_dir
else
  assets=$work/assets
  "$make_fixture" "$assets"
fi
echo "assets: $assets"

fail() {
  echo "FAILED: $*"
  exit 1
}

# Starts the game and waits until its window is up and has the keyboard focus. In a
# sanitizer build the leak check is off for the game alone: the GL driver that SDL loads
# under X keeps memory it never frees, from a library unloaded before the check can name
# it. The same game code runs with leak checking in the headless tests.
start_game() {
  (cd "$assets" && ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" exec "$game") \
    >"$work/game.log" 2>&1 &
  game_pid=$!
  local wid=""
  for _ in $(seq 100); do
    wid=$(xdotool search --name 'Valdrune 1.03b' 2>/dev/null | head -1 || true)
    [ -n "$wid" ] && break
    kill -0 "$game_pid" 2>/dev/null || fail "the game ended at start: $(cat "$work/game.log")"
    sleep 0.1
  done
  [ -n "$wid" ] || fail "no game window"
  # Without a window manager the new window gets the focus only when asked.
  for _ in $(seq 50); do
    xdotool windowfocus "$wid" 2>/dev/null || true
    [ "$(xdotool getwindowfocus 2>/dev/null || true)" = "$wid" ] && break
    sleep 0.1
  done
  sleep 0.5
}

capture() {
  xwd -root -silent >"$work/$1.xwd"
}

# Escape must end the game with status 0.
stop_game() {
  xdotool key Escape
  local status=0
  for _ in $(seq 100); do
    kill -0 "$game_pid" 2>/dev/null || break
    sleep 0.1
  done
  wait "$game_pid" || status=$?
  game_pid=""
  [ "$status" -eq 0 ] || fail "the game ended with status $status: $(cat "$work/game.log")"
}

# Runs the replay driver on the script given on standard input, in the assets' folder.
reference() {
  cat >"$work/script.txt"
  (cd "$assets" && "$replay" "$work/script.txt") || fail "the replay driver failed"
}

# The scene below the overlay's text, the side panel, the wall's top-left part and the
# pebbles' left edge (left of the text).
same_scene() {
  local a=$1 b=$2
  "$check" same "$a" "$b" 0 220 600 380 || fail "the scene below the overlay differs"
  "$check" same "$a" "$b" 600 0 200 600 || fail "the side panel differs"
  "$check" same "$a" "$b" 300 20 60 60 || fail "the wall differs"
  "$check" same "$a" "$b" 20 20 10 120 || fail "the pebbles differ"
}
