#!/usr/bin/env bash
# bash scripts/fuzz.sh TARGET SECONDS
# Runs one libFuzzer target for SECONDS seconds on its seed corpus and prints its
# executions per second and coverage (edges). Builds the fuzz build (build-fuzz, clang,
# VALDRUNE_FUZZ) first when needed, and writes the seeds with fuzz_seeds (the demo's
# archives are taken from build/run, or from $VALDRUNE_RUN_DIR, when they are there).
# Targets: image_archive sound_archive dib wave stream textform jpeg tiled_map png ogg
# sf2reduce manifest preview_layout.
# Inputs found to grow coverage go to build-fuzz/corpus/TARGET; a crash, a hang (over
# 25 s for one input) or a sanitizer report leaves its input in build-fuzz/artifacts/TARGET
# and makes the script fail. $FUZZ_ARGS, when set, is passed on to libFuzzer.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
if [ $# -ne 2 ]; then
  echo "usage: bash scripts/fuzz.sh TARGET SECONDS" >&2
  exit 2
fi
target=$1
seconds=$2
build=$root/build-fuzz
run_dir=${VALDRUNE_RUN_DIR:-$root/build/run}

# Several targets may be started at once: one of them builds at a time.
mkdir -p "$build"
(
  flock 9
  if [ ! -f "$build/build.ninja" ]; then
    CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DVALDRUNE_FUZZ=ON -DVALDRUNE_TESTS=OFF -DVALDRUNE_BENCH=OFF >/dev/null
  fi
  ninja -C "$build" "fuzz_$target" fuzz_seeds >/dev/null
) 9>"$build/.build.lock"

corpus=$build/corpus/$target
artifacts=$build/artifacts/$target
log=$build/logs/$target.log
mkdir -p "$corpus" "$artifacts" "$(dirname "$log")"
seeds=$build/seeds/$target  # fuzz_seeds writes every target's seeds; this run uses its own
rm -rf "$seeds"
"$build/bin/fuzz_seeds" "$seeds" "$run_dir" >/dev/null

# Leaks count as findings too. The limits keep one damaged input
# from taking the machine.
set +e
ASAN_OPTIONS=abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  "$build/bin/fuzz_$target" "$corpus" "$seeds/$target" \
  -max_total_time="$seconds" -timeout=25 -rss_limit_mb=2048 -print_final_stats=1 \
  -artifact_prefix="$artifacts/" ${FUZZ_ARGS:-} >"$log" 2>&1
status=$?
set -e

execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
edges=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)
features=$(grep -o 'ft: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)
units=$(find "$corpus" -type f | wc -l)
echo "$target: ${seconds}s, ${execs:-?} executions, ${rate:-?} exec/s, coverage ${edges:-?} edges (${features:-?} features), corpus $units inputs"
if [ $status -ne 0 ]; then
  echo "$target: FAILED (exit $status); see $log and $artifacts" >&2
  grep -m5 -E 'ERROR|SUMMARY|fuzz check failed|unexpected|foreign|runtime error' "$log" >&2 || true
  exit 1
fi
