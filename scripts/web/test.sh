#!/usr/bin/env bash
# Runs the browser test on the built page: the test script and the page's server beside the
# npm packages, the native replay driver and the game's assets of the native build.
# Usage: test.sh [BUILD_DIR] (default build).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "$root/${1:-build}" && pwd)
harness=$build/web/harness
rm -rf "$harness"
mkdir -p "$harness/test"
cp "$root/web/serve.mjs" "$harness/"
cp "$root/web/test/browser-test.mjs" "$harness/test/"
ln -s "$build/web-deps/npm/node_modules" "$harness/node_modules"
exec node "$harness/test/browser-test.mjs" "$build/web/site" "$build/bin/replay" "$build/run"
