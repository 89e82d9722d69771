# A left click on the archer and a right click elsewhere walk it there: the captures differ
# where it stood, and it ends where the replay driver, given the same clicks, puts it.
source "$(dirname "$0")/lib.sh"

reference <<SCRIPT
move 700 500
tick 5
screenshot $work/start_reference.bmp
SCRIPT
reference <<SCRIPT
move 700 500
tick 1
move 450 275
down left 450 275
up left 450 275
move 560 560
down right 560 560
up right 560 560
move 700 500
tick 1000
screenshot $work/reference.bmp
SCRIPT

start_game
xdotool mousemove 700 500
wait_until "archer at its start, the cursor hidden" 30 scene_shows before "$work/start_reference.bmp"
# The game handles the clicks in the order they come, so they need no pause between them.
xdotool mousemove 450 275 click 1  # the archer's middle: selects it
xdotool mousemove 560 560 click 3  # sends it there
xdotool mousemove 700 500
wait_until "archer where it was sent" 60 scene_shows after "$work/reference.bmp"
out=$("$check" differ "$work/before.xwd" "$work/after.xwd" 430 250 40 50) ||
  fail "the place the archer left did not change ($out)"
stop_game
echo "passed"
