# F3 plays a voice: with SDL's disk audio driver the output, silent once the music is
# paused with F12, holds sound after F3.
source "$(dirname "$0")/lib.sh"

export SDL_AUDIODRIVER=disk
export SDL_DISKAUDIOFILE=$work/audio.raw
size() { stat -c %s "$SDL_DISKAUDIOFILE" 2>/dev/null || echo 0; }

start_game
sleep 1
[ "$(size)" -gt 0 ] || fail "the disk audio driver wrote nothing"
xdotool key F12  # pause the music
sleep 3          # its notes and their echo die away
quiet_from=$(size)
sleep 1
quiet_to=$(size)
xdotool key F3
sleep 1.5
voice_to=$(size)
stop_game
quiet=$("$check" peak "$SDL_DISKAUDIOFILE" "$quiet_from" "$quiet_to")
voice=$("$check" peak "$SDL_DISKAUDIOFILE" "$quiet_to" "$voice_to")
echo "peak while paused: $quiet, after F3: $voice"
[ "$quiet_to" -gt "$quiet_from" ] || fail "no audio was written while paused"
[ "$quiet" -lt 300 ] || fail "the output is not silent with the music paused"
[ "$voice" -gt 2000 ] || fail "F3 gave no sound"
echo "passed"
