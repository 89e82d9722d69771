# The game on a player's desktop: an X screen of VD_E2E_SCREEN (with VD_E2E_WM=openbox as
# its window manager, or none), the picture expected at VD_E2E_PLACE ("X Y W H" on the
# screen). For each present path (renderer, framebuffer):
#   - the whole picture lies there, scaled, the rest of the screen black;
#   - a click on the archer at its scaled place selects it;
#   - with a window manager: Alt+Enter gives an 800 x 600 window showing the picture
#     unscaled; resized by the player to 1000 x 700 the window shows it at 933 x 700
#     (whole numbers: unscaled) in its middle; F11 gives full screen again, the picture
#     filling it as before (the time to the first full picture is printed);
# and the two paths' captures are equal pixel for pixel (but for the clock's two lines).
source "$(dirname "$0")/lib.sh"
read -r px py pw ph <<<"$VD_E2E_PLACE"
read -r sw sh <<<"$(tr x ' ' <<<"${VD_E2E_SCREEN%x*}")"

reference <<SCRIPT
move 700 500
tick 5
screenshot $work/start.bmp
SCRIPT
reference <<SCRIPT
move 700 500
tick 1
move 450 275
down left 450 275
up left 450 275
move 700 500
tick 5
screenshot $work/selected.bmp
SCRIPT

# to_screen X Y: the screen position of picture pixel (X, Y)'s centre, in the picture
# placed at $px $py $pw $ph.
to_screen() {
  echo $((px + ($1 * pw + pw / 2) / 800)) $((py + ($2 * ph + ph / 2) / 600))
}

# placed_at CAPTURE REFERENCE X Y W H [SHARE]: the whole picture but the clock's lines
# where it should lie (all but SHARE of its pixels as the reference's).
placed_at() {
  local cap=$1 ref=$2 x=$3 y=$4 w=$5 h=$6 share=${7:-0} rect out status=0
  seen=""
  for rect in "0 0 600 28" "0 66 600 534" "600 0 200 600"; do
    # shellcheck disable=SC2086
    out=$("$check" placed "$cap" "$ref" "$x" "$y" "$w" "$h" $rect "$share") || status=1
    seen="${seen:+$seen; }$out"
  done
  return "$status"
}

# After the selection the game's mouse lines read the click's place (450, 275) with the
# pointer over the side panel (700, 500). A window that moves or changes size under the
# still pointer may pass it over the field for a moment, and the game then reads that
# place: with $resync set, each look puts the pointer over the click's place and back on
# the panel of the picture placed at X Y W H first (no event when it is there already).
resync_pointer() {
  [ -n "${resync:-}" ] || return 0
  local x=$1 y=$2 w=$3 h=$4
  xdotool mousemove $((x + (450 * w + w / 2) / 800)) $((y + (275 * h + h / 2) / 600)) \
    mousemove $((x + (700 * w + w / 2) / 800)) $((y + (500 * h + h / 2) / 600))
}

# Full screen: the picture at its place and black around it.
full_picture() {
  resync_pointer "$px" "$py" "$pw" "$ph"
  capture "$1" || return 1
  placed_at "$work/$1.xwd" "$2" "$px" "$py" "$pw" "$ph" || return 1
  local out
  if ((px > 0)); then
    out=$("$check" black "$work/$1.xwd" 0 0 "$px" "$sh") &&
      out=$("$check" black "$work/$1.xwd" $((px + pw)) 0 $((sw - px - pw)) "$sh") ||
      { seen="$seen; $out"; return 1; }
  fi
  if ((py > 0)); then
    out=$("$check" black "$work/$1.xwd" 0 0 "$sw" "$py") &&
      out=$("$check" black "$work/$1.xwd" 0 $((py + ph)) "$sw" $((sh - py - ph))) ||
      { seen="$seen; $out"; return 1; }
  fi
}

# window_picture NAME REFERENCE [W H DX DY PW PH SHARE]: the game's window is W x H
# (800 x 600) wherever it was put, the picture in it at DX DY, PW x PH (0 0 800 600).
window_picture() {
  local info x y w h ww=${3:-800} wh=${4:-600} dx=${5:-0} dy=${6:-0} pw=${7:-800} ph=${8:-600}
  local share=${9:-0}
  info=$(xwininfo -id "$wid" 2>/dev/null) || { seen="no window info"; return 1; }
  x=$(awk '/Absolute upper-left X/ { print $NF }' <<<"$info")
  y=$(awk '/Absolute upper-left Y/ { print $NF }' <<<"$info")
  w=$(awk '/Width:/ { print $NF }' <<<"$info")
  h=$(awk '/Height:/ { print $NF }' <<<"$info")
  [ "$w" = "$ww" ] && [ "$h" = "$wh" ] || { seen="the window is ${w}x$h at $x,$y"; return 1; }
  resync_pointer $((x + dx)) $((y + dy)) "$pw" "$ph"
  capture "$1" || return 1
  # The window is where it was looked up only if it did not move meanwhile.
  [ "$(xwininfo -id "$wid" 2>/dev/null | awk '/Absolute upper-left/ { printf "%s ", $NF }')" = "$x $y " ] ||
    { seen="the window moved from $x,$y"; return 1; }
  placed_at "$work/$1.xwd" "$2" $((x + dx)) $((y + dy)) "$pw" "$ph" "$share" ||
    { seen="at $x,$y: $seen"; return 1; }
}

# toggle KEY CONDITION...: presses KEY and prints how long until CONDITION held.
toggle() {
  local key=$1 start
  shift
  send_key "$key"
  start=$(now_ms)
  wait_until "the picture after $key" 30 "$@"
  echo "first full picture $(($(now_ms) - start)) ms after $key (captures included)"
}

# The game's window covers the screen (a pointer moved before would miss it).
covers_screen() {
  seen=$(xwininfo -id "$wid" 2>/dev/null | awk '/Width:|Height:/ { printf "%s ", $NF }')
  [ "$seen" = "$sw $sh " ]
}

for path in renderer framebuffer; do
  echo "---- $path"
  export VALDRUNE_PRESENT=$path
  xdotool mousemove 0 0  # away from where it goes next: the move must reach the game
  start_game
  wait_until "the window covering the screen ($path)" 30 covers_screen
  # shellcheck disable=SC2046
  xdotool mousemove $(to_screen 700 500)  # over the side panel: the drawn cursor hides
  wait_until "the whole picture at $px,$py ${pw}x$ph ($path)" 30 \
    full_picture "start_$path" "$work/start.bmp"
  # shellcheck disable=SC2046
  xdotool mousemove $(to_screen 450 275) click 1 mousemove $(to_screen 700 500)
  wait_until "the archer selected ($path)" 30 full_picture "selected_$path" "$work/selected.bmp"
  resync=1
  if [ -n "${VD_E2E_WM:-}" ]; then
    toggle alt+Return window_picture "window_$path" "$work/selected.bmp"
    xdotool windowsize "$wid" 1000 700
    if [ "${VALDRUNE_SCALE:-}" = integer ]; then
      wait_until "the picture in the resized window ($path)" 30 \
        window_picture "resized_$path" "$work/selected.bmp" 1000 700 100 50 800 600
    else
      # A GPU samples at a few bits below the pixel: at 933/800 some columns fall on the
      # other side of a texel's edge than exact arithmetic puts them (at the screen sizes
      # above none does).
      wait_until "the picture in the resized window ($path)" 30 \
        window_picture "resized_$path" "$work/selected.bmp" 1000 700 33 0 933 700 0.03
    fi
    toggle F11 full_picture "again_$path" "$work/selected.bmp"
  fi
  stop_game
  resync=
done

# The clock's lines (2 and 3) differ from run to run; everything else must not.
read -r bx by <<<"$(to_screen 0 25)"
"$check" exact "$work/start_renderer.xwd" "$work/start_framebuffer.xwd" \
  "$bx" "$by" $((300 * pw / 800)) $((50 * ph / 600)) ||
  fail "the two paths' pictures differ"
echo "passed"
