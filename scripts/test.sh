#!/usr/bin/env bash
# Sets everything up and runs every test: the GoogleTest suites, the replay tests and the
# end-to-end tests through ctest (a virtual X server is started for the tests that open a
# real window), then the game's page in headless Chromium (scripts/web.sh test: the web
# toolchain and dependencies are set up when missing), then the same suite built with
# AddressSanitizer and UndefinedBehaviorSanitizer. Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
source scripts/xvfb.sh

ctest --test-dir build --output-on-failure -j "$(nproc)"
bash scripts/web.sh test
bash scripts/sanitize.sh
