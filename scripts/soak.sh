#!/usr/bin/env bash
# bash scripts/soak.sh SEED TICKS [RUNDIR]
# Runs the game with build/bin/replay in RUNDIR (default build/run, where the demo's
# assets are) for TICKS ticks of random but seeded input, and prints the driver's exit
# status, the error boxes it showed and its peak resident memory after 10,000 ticks and
# after TICKS ticks of the same run. The same seed gives the same script on every machine
# (the generator has its own random numbers). The script, the driver's output and the
# state dumps go to build-soak/ (or $SOAK_OUT).
#
# The input: mouse moves, clicks and drags of every button anywhere on the 800 x 600
# window (the arrows of the side panel included, held for a while); every key the game
# handles (F3-F6, F12, A, Z, the direction keys H J K L, the arrows, the keypad, Z X Space
# Enter F2) held and released, and a few it does not; A and Z in runs, Z past 0 (which
# raises the overflow error every time); joystick axes anywhere in their range and its 32
# buttons; focus lost and gained. Escape, which ends the program, comes last.
#
# Memory is read from /proc while the driver writes its state dump at each checkpoint:
# the dumps go through named pipes, so the driver reaches a checkpoint only when this
# script opens the pipe to read it. Both figures include the parsed script, which the
# driver holds whole from the start.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
if [ $# -lt 2 ]; then
  echo "usage: bash scripts/soak.sh SEED TICKS [RUNDIR]" >&2
  exit 2
fi
seed=$1
ticks=$2
first=10000
if [ "$ticks" -lt "$first" ]; then first=$ticks; fi
run_dir=$(cd "${3:-$root/build/run}" && pwd)
replay=$root/build/bin/replay
out=${SOAK_OUT:-$root/build-soak}
mkdir -p "$out"
name=$out/soak-$seed-$ticks
script=$name.txt
pipe1=$name.at-$first.pipe
pipe2=$name.at-$ticks.pipe
rm -f "$pipe1" "$pipe2"
mkfifo "$pipe1"
if [ "$pipe2" != "$pipe1" ]; then mkfifo "$pipe2"; fi

awk -v seed="$seed" -v total="$ticks" -v first="$first" -v pipe1="$pipe1" -v pipe2="$pipe2" '
  # Park and Miller minimal standard generator: exact in the doubles of any awk.
  function rnd(n) { state = (state * 16807) % 2147483647; return int(state / 2147483647 * n) }
  function pick(list,   k, n, a) { n = split(list, a, " "); return a[rnd(n) + 1] }
  # Runs n ticks (never past the end); a checkpoint on the way splits them and dumps the
  # state into the pipe of that checkpoint.
  function tick(n,   m) {
    if (n > total - done) n = total - done
    while (n > 0) {
      m = n; if (done < first && done + m >= first) m = first - done
      print "tick " m; done += m; n -= m
      if (done == first) print "state " pipe1
    }
  }
  BEGIN {
    state = seed % 2147483646 + 1
    interval = 20; overflows = 0
    handled = "114 115 116 117 123 65 90 75 38 104 74 40 98 72 37 100 76 39 102 32 88 13 113"
    other = "81 9 16 17 18 112 124 46 48 255"
    buttons = "left right middle"
    arrows = "688,232,18,34 728,272,29,34 688,328,18,34 632,272,29,34"
    print "# soak: seed " seed ", " total " ticks"
    done = 0
    while (done < total) {
      r = rnd(100)
      if (r < 30) {
        print "move " rnd(800) " " rnd(600)
      } else if (r < 45) {
        # A click or a drag: down at one place, up at the same or another after a while.
        b = pick(buttons); x = rnd(800); y = rnd(600)
        print "move " x " " y; print "down " b " " x " " y; tick(rnd(20))
        if (rnd(2)) { x = rnd(800); y = rnd(600); print "move " x " " y }
        print "up " b " " x " " y
      } else if (r < 52) {
        # Hold one of the four arrows of the side panel (left, top, width, height) a while.
        split(pick(arrows), a, ","); b = pick(buttons)
        x = a[1] + rnd(a[3]); y = a[2] + rnd(a[4])
        print "move " x " " y; print "down " b " " x " " y; tick(1 + rnd(40)); print "up " b " " x " " y
      } else if (r < 68) {
        k = pick(handled); print "press " k; tick(rnd(30)); print "release " k
        if (k == 65) interval++; else if (k == 90) { if (interval > 0) interval--; else overflows++ }
      } else if (r < 71) {
        k = pick(other); print "press " k; tick(rnd(5)); print "release " k
      } else if (r < 74) {
        # A and Z in runs. The period is followed here (20 at start; Z at 0 raises the
        # overflow error and leaves it at 0), so that some Z runs go just past 0 and the
        # expected final period can be checked against the state dump.
        q = rnd(3)
        if (q == 0) { k = 90; n = interval + 1 + rnd(3) }
        else if (q == 1) { k = 90; n = 1 + rnd(60) }
        else { k = 65; n = 1 + rnd(rnd(10) ? 60 : 500) }
        for (i = 0; i < n; i++) {
          print "press " k; print "release " k
          if (k == 65) interval++; else if (interval > 0) interval--; else overflows++
        }
      } else if (r < 84) {
        print "joy axis " (rnd(65536) - 32768) " " (rnd(65536) - 32768)
      } else if (r < 90) {
        n = 1 + rnd(32); print "joy button " n " down"; tick(rnd(20)); print "joy button " n " up"
      } else if (r < 92) {
        print "focus lost"; tick(rnd(30)); print "focus gained"
      }
      tick(1 + rnd(25))
    }
    print "state " pipe2
    print "# expected: interval " interval ", " overflows " overflow errors from Z"
    # Escape ends the program.
    print "press 27"; print "release 27"
  }' > "$script"

( cd "$run_dir" && exec "$replay" "$script" ) >"$name.log" 2>&1 &
pid=$!
# Waits for the driver at a checkpoint, reads its peak resident memory (VmHWM) and the
# state it dumps; answers the memory in KB.
checkpoint() {
  local pipe=$1 json=$2 hwm
  exec 3<"$pipe"
  hwm=$(awk '/^VmHWM:/ { print $2 }' "/proc/$pid/status")
  cat <&3 >"$json"
  exec 3<&-
  echo "$hwm"
}
at_first=$(checkpoint "$pipe1" "$name.at-$first.json")
at_end=$at_first
if [ "$pipe2" != "$pipe1" ]; then at_end=$(checkpoint "$pipe2" "$name.at-$ticks.json"); fi
status=0
wait "$pid" || status=$?
rm -f "$pipe1" "$pipe2"

state=$name.at-$ticks.json
echo "soak seed $seed, $ticks ticks: exit $status"
echo "  peak resident memory: $at_first KB after $first ticks, $at_end KB after $ticks ticks" \
  "($(awk -v a="$at_first" -v b="$at_end" 'BEGIN { printf "%+.1f%%", (b - a) * 100 / a }'))"
echo "  state at the end: $(grep -o '"tick": *[0-9]*' "$state" | head -1)," \
  "$(grep -o '"interval": *[0-9]*' "$state" | head -1); $(grep '^# expected' "$script" | cut -c3-)"
echo "  error boxes: $(grep -c . "$name.log" || true) lines on stderr, distinct:" \
  "$(sort -u "$name.log" | tr '\n' ' ')"
echo "  script $script, output $name.log"
exit $status
