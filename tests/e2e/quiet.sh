# Started with SDL's own choice of audio driver, the game's log holds no line of the sound
# library's own: on a machine without a sound card only the game's one line saying that
# sound plays silently.
source "$(dirname "$0")/lib.sh"

unset SDL_AUDIODRIVER
start_game
stop_game
if grep -q "^ALSA lib" "$work/game.log"; then
  fail "the sound library wrote to the terminal"
fi
echo "passed"
