# The first frame shows the scene as the replay driver draws it: grass everywhere, the
# pebbles at (20, 20), the wall at (300, 20), five soldiers, the side panel; Escape ends the
# game with status 0.
source "$(dirname "$0")/lib.sh"

reference <<SCRIPT
move 700 500
tick 5
screenshot $work/reference.bmp
SCRIPT
start_game
xdotool mousemove 700 500  # over the side panel: the drawn cursor hides
wait_until "scene of the replay driver's frame" 30 scene_shows first "$work/reference.bmp"
"$check" varied "$work/first.xwd" 0 220 600 380 || fail "the display shows one colour"
stop_game
echo "passed"
