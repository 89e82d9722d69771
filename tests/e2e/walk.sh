# A left click on the archer and a right click elsewhere walk it there: the captures differ
# where it stood, and it ends where the replay driver, given the same clicks, puts it.
source "$(dirname "$0")/lib.sh"

start_game
xdotool mousemove 700 500
sleep 0.5
capture before
xdotool mousemove 450 275 click 1  # the archer's middle
sleep 0.3
xdotool mousemove 560 560 click 3
sleep 0.3
xdotool mousemove 700 500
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
arrived=""
for _ in $(seq 30); do
  sleep 1
  capture after
  if "$check" same "$work/after.xwd" "$work/reference.bmp" 0 220 600 380 >/dev/null; then
    arrived=yes
    break
  fi
done
[ -n "$arrived" ] || "$check" same "$work/after.xwd" "$work/reference.bmp" 0 220 600 380 ||
  fail "the archer did not end where it was sent"
"$check" differ "$work/before.xwd" "$work/after.xwd" 430 250 40 50 ||
  fail "the place the archer left did not change"
same_scene "$work/after.xwd" "$work/reference.bmp"
stop_game
echo "passed"
