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

source "$root/scripts/xvfb.sh"

asan="detect_leaks=1:abort_on_error=1:strict_string_checks=1:check_initialization_order=1"
# SDL's X11 driver loads Mesa's software GL driver and unloads it when the window closes;
# the memory Mesa still holds then looks leaked, with no library to name in a suppression.
# Loaded from the start, the driver stays, and so does the view of what it holds.
mesa=/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so
if [ -e "$mesa" ]; then
  export LD_PRELOAD="$mesa${LD_PRELOAD:+:$LD_PRELOAD}"
  asan="$asan:verify_asan_link_order=0"
fi
export ASAN_OPTIONS="$asan"
export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
ctest --test-dir "$build" --output-on-failure -j "$jobs"
