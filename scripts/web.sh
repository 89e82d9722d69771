#!/usr/bin/env bash
# The demo in a web browser. Installs what is missing (emscripten, Chromium, the tools that
# unpack Debian's source packages), builds the native tools and assets when they are not
# built yet, builds the web dependencies once into build/web-deps, builds the engine and the
# game for the browser into build/web, then:
#
#   bash scripts/web.sh [serve] [--host ADDRESS]
#                                serves the page on 127.0.0.1 (or on ADDRESS, e.g. 0.0.0.0
#                                for every network of the machine) and prints its address
#                                (VALDRUNE_WEB_PORT, default 8080; Ctrl+C stops)
#   bash scripts/web.sh build    only builds
#   bash scripts/web.sh test     runs the browser test in headless Chromium
#   bash scripts/web.sh dist DIR writes the page's folder into DIR, for static hosting
set -euo pipefail
cd "$(dirname "$0")/.."
usage() {
  echo "usage: bash scripts/web.sh [serve] [--host ADDRESS] | build | test | dist DIR" >&2
  exit 2
}
mode=serve
host=127.0.0.1
dist=
case "${1:-}" in
  serve | build | test) mode=$1 && shift ;;
  dist)
    mode=dist
    dist=${2:-}
    [ -n "$dist" ] || usage
    shift 2
    ;;
esac
while (($#)); do
  case "$1" in
    --host)
      [ "$mode" = serve ] && [ -n "${2:-}" ] || usage
      host=$2
      shift 2
      ;;
    *) usage ;;
  esac
done
port=${VALDRUNE_WEB_PORT:-8080}
# A busy port is found before the build, not after it.
if [ "$mode" = serve ]; then
  node web/serve.mjs --check --host "$host" build/web/site "$port"
fi

packages=(emscripten chromium dpkg-dev xz-utils nodejs)
command -v npm >/dev/null || packages+=(npm)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "web: installing ${missing[*]}"
  sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  "${sudo[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends \
    "${missing[@]}" >/dev/null
fi
# emcc's own JavaScript needs Debian's node modules when another node comes first on PATH.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}

# The native build gives the form converter, the replay driver, the sound font reducer, the
# generated assets and the game's faces.
if [ -f build/build.ninja ]; then
  cmake --build build --target formconv replay sf2reduce demo_assets_files demo_fonts -- --quiet
else
  bash scripts/setup.sh
fi

bash scripts/web/deps.sh build
synth=$(ls build/web-deps/npm/node_modules/js-synthesizer/externals/libfluidsynth-2.*[0-9].js |
  sort -V | tail -1)
if ! emcmake cmake -S . -B build/web -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DVALDRUNE_WEB_DEPS="$PWD/build/web-deps/prefix" -DVALDRUNE_HOST_BUILD="$PWD/build" \
  -DVALDRUNE_WEB_SYNTH="$PWD/$synth" >build/web-configure.log 2>&1; then
  cat build/web-configure.log
  exit 1
fi
cmake --build build/web -- --quiet

case "$mode" in
  build) echo "web: the page is in build/web/site" ;;
  test) bash scripts/web/test.sh build ;;
  dist)
    mkdir -p "$dist"
    cp build/web/site/* "$dist"/
    echo "web: the page's files are in $dist (how to host them: docs/web.md)"
    ;;
  serve) exec node web/serve.mjs --host "$host" build/web/site "$port" ;;
esac
