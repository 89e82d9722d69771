#!/usr/bin/env bash
# Installs every Debian package that the build, the demo and the tests need (only those
# missing), then configures and builds everything into build/. Safe to run again.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  cmake ninja-build g++ clang pkg-config
  libsdl2-dev libsdl2-ttf-dev fontconfig libfontconfig-dev fonts-dejavu-core
  libjpeg-dev libfluidsynth-dev timgm6mb-soundfont espeak-ng
  nlohmann-json3-dev libspng-dev libpugixml-dev zlib1g-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xdotool imagemagick x11-apps time
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends \
    "${missing[@]}" >/dev/null
fi

mkdir -p build
if ! cmake -S . -B build -G Ninja "$@" >build/configure.log 2>&1; then
  cat build/configure.log
  exit 1
fi
cmake --build build -- --quiet
