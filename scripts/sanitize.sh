#!/usr/bin/env bash
# Builds the whole project with AddressSanitizer and UndefinedBehaviorSanitizer
# (VALDRUNE_SANITIZE) in build-asan and runs its test suite. Any sanitizer report fails
# the test it happens in; leaks of the system libraries (not ours) are suppressed by the
# narrow list in scripts/lsan.supp. Exits non-zero on any failure.
#
# The test command calls it with a virtual X server already running ($DISPLAY set); run
# alone, it starts one of its own. The benchmarks are not built here: they are measured
# in the normal build, and nothing of theirs runs under ctest.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=$root/build-asan
jobs=${JOBS:-$(nproc)}

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVALDRUNE_SANITIZE=ON -DVALDRUNE_BENCH=OFF -DVALDRUNE_TESTS=ON >/dev/null
ninja -C "$build" -j "$jobs"

if [ -z "${DISPLAY:-}" ]; then
  display=""
  for n in $(seq 121 160); do
    if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then display=":$n"; break; fi
  done
  Xvfb "$display" -screen 0 800x600x16 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  trap 'kill $xvfb_pid 2>/dev/null || true' EXIT
  for _ in $(seq 50); do
    [ -e "/tmp/.X11-unix/X${display#:}" ] && break
    sleep 0.1
  done
  export DISPLAY="$display"
fi
export SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1:check_initialization_order=1"
export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
ctest --test-dir "$build" --output-on-failure -j "$jobs"
