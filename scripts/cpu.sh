#!/usr/bin/env bash
# Measures what presenting costs: the demo and present_peer (a plain SDL2 renderer program
# showing a changing 600 x 600 RGB565 frame at 50 frames per second) each run for SECONDS
# (default 20) on a private virtual X display (800 x 600 x 16). Prints each one's share of
# one core (user and system time of all its threads, from /proc), its thread count and the
# ratio demo / peer. Run after a build: bash scripts/cpu.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}
bin=$PWD/build/bin
for p in Dezuve_VoZ present_peer; do
  [ -x "$bin/$p" ] || { echo "cpu.sh: build/bin/$p is missing; build first" >&2; exit 2; }
done
[ -f build/run/Anim.DXG ] || { echo "cpu.sh: build/run holds no assets; build first" >&2; exit 2; }

unset DISPLAY
# shellcheck source=xvfb.sh
source scripts/xvfb.sh
hz=$(getconf CLK_TCK)

# Clock ticks of user plus system time of process $1, all threads counted.
ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

# measure NAME DIR COMMAND...: starts COMMAND in DIR, waits for its window, lets it settle
# a second, then samples its CPU time over $seconds.
measure() {
  local name=$1 dir=$2
  shift 2
  (cd "$dir" && exec "$@") >"/tmp/cpu_sh_$name.log" 2>&1 &
  local pid=$!
  for _ in $(seq 100); do
    xdotool search --onlyvisible --pid "$pid" >/dev/null 2>&1 && break
    kill -0 "$pid" 2>/dev/null || { echo "cpu.sh: $name ended early:"; cat "/tmp/cpu_sh_$name.log"; exit 1; }
    sleep 0.1
  done
  sleep 1
  local t0 s0 t1 s1 threads
  t0=$(ticks "$pid")
  s0=$(date +%s.%N)
  sleep "$seconds"
  t1=$(ticks "$pid")
  s1=$(date +%s.%N)
  threads=$(awk '/^Threads:/ { print $2 }' "/proc/$pid/status")
  kill "$pid" 2>/dev/null || true
  for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -9 "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  share=$(awk -v d=$((t1 - t0)) -v hz="$hz" -v a="$s0" -v b="$s1" 'BEGIN { printf "%.1f", 100 * d / hz / (b - a) }')
  printf '%-12s %6s%% of a core, %s threads\n' "$name" "$share" "$threads"
  eval "share_$name=$share"
}

measure demo build/run "$bin/Dezuve_VoZ"
measure peer . "$bin/present_peer" $((seconds + 30))
awk -v a="$share_demo" -v b="$share_peer" 'BEGIN { printf "ratio demo / peer: %.3f (goal <= 0.2)\n", (b > 0 ? a / b : 0) }'
