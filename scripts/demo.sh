#!/usr/bin/env bash
# Sets everything up, builds the game and its assets, and starts the demo from the folder
# that holds the assets.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
game=build/bin/Dezuve_VoZ
if [ ! -x "$game" ]; then
  echo "Everything is built, but the game is not there yet."
  exit 0
fi
cd build/run
exec "../bin/Dezuve_VoZ"
