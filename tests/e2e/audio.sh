# F3 plays a voice: with SDL's disk audio driver the output, silent once the music is
# paused with F12, holds sound after F3. Everything is measured in the output's bytes
# (44100 frames a second, two 16-bit channels), not in wall time, which a loaded machine
# stretches.
source "$(dirname "$0")/lib.sh"

export SDL_AUDIODRIVER=disk
export SDL_DISKAUDIOFILE=$work/audio.raw
second=176400
size() {
  local n
  n=$(stat -c %s "$SDL_DISKAUDIOFILE" 2>/dev/null || echo 0)
  echo $((n / 4 * 4))
}
peak() { "$check" peak "$SDL_DISKAUDIOFILE" "$1" "$2"; }

# latest_second AFTER: the peak `level` of the latest second of output (bytes from..to),
# once all of it was written past byte AFTER.
latest_second() {
  to=$(size)
  from=$((to - second))
  if ((from < $1)); then
    seen="$((to - $1)) bytes written past byte $1"
    return 1
  fi
  level=$(peak "$from" "$to")
  seen="peak $level in bytes $from..$to"
}
music_sounds() { latest_second 0 && ((level > 300)); }
silent_after() { latest_second "$1" && ((level < 300)); }
# voice_after FROM: sound above 2000 somewhere past byte FROM.
voice_after() {
  to=$(size)
  level=$(peak "$1" "$to")
  seen="peak $level in bytes $1..$to"
  ((level > 2000))
}

start_game
wait_until "music in the output" 30 music_sounds
paused_at=$(size)
send_key F12  # pause the music
# Its notes and their echo die away.
wait_until "a silent second with the music paused" 60 silent_after "$paused_at"
quiet_to=$to
send_key F3
wait_until "voice after F3" 30 voice_after "$quiet_to"
stop_game
echo "passed"
