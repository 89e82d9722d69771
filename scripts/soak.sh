#!/usr/bin/env bash
# bash scripts/soak.sh SEED TICKS [RUNDIR]
# Writes a replay script of TICKS ticks of random but seeded input and runs it with
# build/bin/replay in RUNDIR (default build/run, where the demo's assets are), then prints
# the driver's exit status and its peak resident memory. The same seed gives the same
# script on every machine (the generator has its own random numbers), and a shorter run
# of a seed is the beginning of a longer one, so that two runs compare memory at two
# lengths of the same session.
#
# The input: mouse moves, clicks and drags of every button anywhere on the 800 x 600
# window (the arrows of the side panel included, held for a while); every key the game
# handles (F3-F6, F12, A, Z, the direction keys H J K L, the arrows, the keypad, Z X Space
# Enter F2) held and released, and a few it does not; A and Z in long runs (Z past 0, which
# raises the overflow error every time); joystick axes anywhere in their range and its 32
# buttons; focus lost and gained. Escape, which ends the program, comes last.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
if [ $# -lt 2 ]; then
  echo "usage: bash scripts/soak.sh SEED TICKS [RUNDIR]" >&2
  exit 2
fi
seed=$1
ticks=$2
run_dir=$(cd "${3:-$root/build/run}" && pwd)
replay=$root/build/bin/replay
out=$root/build/soak
mkdir -p "$out"
script=$out/soak-$seed-$ticks.txt

awk -v seed="$seed" -v total="$ticks" '
  # Park and Miller minimal standard generator: exact in the doubles of any awk.
  function rnd(n) { state = (state * 16807) % 2147483647; return int(state / 2147483647 * n) }
  function pick(list,   k, n, a) { n = split(list, a, " "); return a[rnd(n) + 1] }
  function tick(n) { if (n > total - done) n = total - done; if (n > 0) { print "tick " n; done += n } }
  BEGIN {
    state = seed % 2147483646 + 1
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
      } else if (r < 71) {
        k = pick(other); print "press " k; tick(rnd(5)); print "release " k
      } else if (r < 74) {
        # A run of A or Z: Z goes past 0, A up to a few hundred milliseconds a tick.
        k = rnd(2) ? 65 : 90; n = 1 + rnd(60)
        for (i = 0; i < n; i++) { print "press " k; print "release " k }
      } else if (r < 84) {
        print "joy axis " (rnd(65536) - 32768) " " (rnd(65536) - 32768)
      } else if (r < 90) {
        n = 1 + rnd(32); print "joy button " n " down"; tick(rnd(20)); print "joy button " n " up"
      } else if (r < 92) {
        print "focus lost"; tick(rnd(30)); print "focus gained"
      }
      tick(1 + rnd(25))
    }
    # Escape ends the program.
    print "press 27"; print "release 27"
  }' > "$script"

status=0
( cd "$run_dir" && /usr/bin/time -f '%M' -o "$out/soak-$seed-$ticks.rss" "$replay" "$script" ) \
  >"$out/soak-$seed-$ticks.log" 2>&1 || status=$?
echo "soak seed $seed, $ticks ticks: exit $status, peak resident memory $(tail -1 "$out/soak-$seed-$ticks.rss") KB"
echo "  script $script, output $out/soak-$seed-$ticks.log"
exit $status
