#!/usr/bin/env bash
# Builds everything and runs every benchmark program (or those whose name contains the
# first argument), each comparing our code with its peer in the same run. Extra arguments
# go to Google Benchmark, e.g. --benchmark_repetitions=5.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
filter="${1:-}"
[ $# -gt 0 ] && shift
export SDL_VIDEODRIVER="${SDL_VIDEODRIVER:-offscreen}" SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}"
for b in build/bin/*_bench; do
  case "$(basename "$b")" in *"$filter"*) ;; *) continue ;; esac
  echo "== $(basename "$b")"
  "$b" "$@"
done
