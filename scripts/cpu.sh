#!/usr/bin/env bash
# Measures what presenting costs, each program beside its yardstick on the same virtual X
# screen, one after the other, for SECONDS (default 20) each:
#   - renderer path, 800 x 600 screen: the demo against present_peer (a plain SDL2
#     renderer program showing a changing 600 x 600 RGB565 frame at 50 frames a second);
#   - framebuffer path (VALDRUNE_PRESENT=framebuffer), 800 x 600 screen and 1920 x 1080
#     screen with openbox (the picture at 1440 x 1080): the demo against framebuffer_peer
#     (SDL's own window-framebuffer presenter: the same picture's changing 600 x 600 area
#     scaled into the window surface and sent with SDL_UpdateWindowSurfaceRects at 50
#     frames a second, nothing else); on both screens also the demo with its field scrolling
#     (the mouse held on the side panel's right arrow, so every pixel of the display area
#     changes every frame, as the peer's do), and with its music paused (F12: the game and
#     its presenting without the synthesizer, which the peer has no part of), idle and
#     scrolling at 800 x 600, idle at 1440 x 1080.
# The framebuffer measurements pin each program to the same one CPU (taskset; the last
# one, or VD_CPU=N); the renderer one is left unpinned, since the peer's software
# rasteriser spreads over the cores it may use. The X server is never pinned and its time
# is not counted. Prints each one's
# share of that core (user and system time of all its threads, from /proc), its thread
# count and the ratios. Run after a build: bash scripts/cpu.sh [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}
bin=$PWD/build/bin
for p in Dezuve_VoZ present_peer framebuffer_peer; do
  [ -x "$bin/$p" ] || { echo "cpu.sh: build/bin/$p is missing; build first" >&2; exit 2; }
done
[ -f build/run/Anim.DXG ] || { echo "cpu.sh: build/run holds no assets; build first" >&2; exit 2; }
cpu=${VD_CPU:-$(($(nproc) - 1))}
hz=$(getconf CLK_TCK)

# Clock ticks of user plus system time of process $1, all threads counted.
ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

# measure NAME DIR COMMAND...: starts COMMAND in DIR (pinned to $pin if set), waits for its window,
# presses the key $key if set, holds the left mouse button at $press ("X Y") if set, lets
# it settle a second, then samples its CPU time over $seconds.
key=""
press=""
pin=""
measure() {
  local name=$1 dir=$2
  shift 2
  local run=("$@")
  [ -z "$pin" ] || run=(taskset -c "$pin" "$@")
  (cd "$dir" && exec "${run[@]}") >"/tmp/cpu_sh_$name.log" 2>&1 &
  local pid=$!
  for _ in $(seq 100); do
    xdotool search --onlyvisible --pid "$pid" >/dev/null 2>&1 && break
    kill -0 "$pid" 2>/dev/null || { echo "cpu.sh: $name ended early:"; cat "/tmp/cpu_sh_$name.log"; exit 1; }
    sleep 0.1
  done
  if [ -n "$key" ]; then
    local wid
    wid=$(xdotool search --onlyvisible --pid "$pid" | tail -n 1)
    xdotool windowfocus --sync "$wid" key "$key"
  fi
  if [ -n "$press" ]; then
    local wid
    wid=$(xdotool search --onlyvisible --pid "$pid" | tail -n 1)
    # shellcheck disable=SC2086
    xdotool windowfocus --sync "$wid" mousemove $press mousedown 1
  fi
  sleep 1
  local t0 s0 t1 s1 threads
  t0=$(ticks "$pid")
  s0=$(date +%s.%N)
  sleep "$seconds"
  t1=$(ticks "$pid")
  s1=$(date +%s.%N)
  threads=$(awk '/^Threads:/ { print $2 }' "/proc/$pid/status")
  [ -z "$press" ] || xdotool mouseup 1
  kill "$pid" 2>/dev/null || true
  for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -9 "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  share=$(awk -v d=$((t1 - t0)) -v hz="$hz" -v a="$s0" -v b="$s1" 'BEGIN { printf "%.1f", 100 * d / hz / (b - a) }')
  printf '%-22s %6s%% of a core, %s threads\n' "$name" "$share" "$threads"
  eval "share_$name=$share"
}

ratio() {
  awk -v a="$2" -v b="$3" -v what="$1" -v goal="$4" \
    'BEGIN { printf "ratio %s: %.3f (goal <= %s)\n", what, (b > 0 ? a / b : 0), goal }'
}

# on_screen SCREEN WM: a private virtual X server (and window manager) for what follows.
on_screen() {
  [ -z "${_vd_xvfb_pid:-}" ] || _vd_xvfb_stop
  unset DISPLAY
  export VD_XVFB_SCREEN=$1 VD_XVFB_WM=$2
  # shellcheck source=xvfb.sh
  source scripts/xvfb.sh
  echo "-- screen $1${2:+ with $2}"
}

on_screen 800x600x16 ""
measure demo build/run "$bin/Dezuve_VoZ"
measure peer . "$bin/present_peer" $((seconds + 30))
ratio "demo / peer (renderer, 800x600)" "$share_demo" "$share_peer" 0.2

export VALDRUNE_PRESENT=framebuffer
pin=$cpu
echo "-- framebuffer path, every program pinned to CPU $cpu"
measure demo_fb_800 build/run "$bin/Dezuve_VoZ"
measure fbpeer_800 . "$bin/framebuffer_peer" $((seconds + 30))
ratio "demo / framebuffer_peer (800x600)" "$share_demo_fb_800" "$share_fbpeer_800" 1.3
# The right arrow's label, (742, 289) of the picture.
press="742 289" measure demo_fb_800_scroll build/run "$bin/Dezuve_VoZ"
ratio "demo, scrolling / framebuffer_peer (800x600)" "$share_demo_fb_800_scroll" \
  "$share_fbpeer_800" 1.3
key=F12 measure demo_fb_800_quiet build/run "$bin/Dezuve_VoZ"
ratio "demo, music paused / framebuffer_peer (800x600)" "$share_demo_fb_800_quiet" \
  "$share_fbpeer_800" 1.3
key=F12 press="742 289" measure demo_fb_800_scroll_quiet build/run "$bin/Dezuve_VoZ"
ratio "demo, scrolling, music paused / framebuffer_peer (800x600)" \
  "$share_demo_fb_800_scroll_quiet" "$share_fbpeer_800" 1.3

on_screen 1920x1080x16 openbox
measure demo_fb_1440 build/run "$bin/Dezuve_VoZ"
measure fbpeer_1440 . "$bin/framebuffer_peer" $((seconds + 30))
ratio "demo / framebuffer_peer (1440x1080)" "$share_demo_fb_1440" "$share_fbpeer_1440" 1.3
# The same label with the picture at 1440 x 1080 from x = 240: (240 + 742 * 1.8, 289 * 1.8).
press="1575 520" measure demo_fb_1440_scroll build/run "$bin/Dezuve_VoZ"
ratio "demo, scrolling / framebuffer_peer (1440x1080)" "$share_demo_fb_1440_scroll" \
  "$share_fbpeer_1440" 1.3
# The same with the music paused (F12): the game and its presenting without the
# synthesizer, which takes most of the demo's time.
key=F12 measure demo_fb_1440_quiet build/run "$bin/Dezuve_VoZ"
ratio "demo, music paused / framebuffer_peer (1440x1080)" "$share_demo_fb_1440_quiet" \
  "$share_fbpeer_1440" 1.3
