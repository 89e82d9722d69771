#!/usr/bin/env bash
# Builds the libraries the browser build links, once, into build/web-deps/prefix: zlib,
# SDL2, FreeType, SDL2_ttf and libjpeg-turbo from Debian's source packages of this release,
# compiled with emcc; and the npm packages of web/package.json (the MIDI synthesizer and the
# browser test's DevTools client) into build/web-deps/npm. A stamp made of this script, the
# npm manifest and the compiler's version keys the folder: when any of them changes, the
# libraries are built again. Usage: deps.sh [BUILD_DIR] (default build).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "$root" && mkdir -p "${1:-build}" && cd "${1:-build}" && pwd)
deps=$build/web-deps
prefix=$deps/prefix
jobs=${WEB_JOBS:-$(nproc)}
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}

stamp=$( (cat "$0" "$root/web/package.json" "$root/web/package-lock.json" 2>/dev/null
  emcc --version | sed -n 1p) | sha256sum | cut -c1-16)
if [ -f "$deps/stamp" ] && [ "$(cat "$deps/stamp")" = "$stamp" ]; then
  exit 0
fi
echo "web: building the web dependencies into $deps (stamp $stamp)"
start=$(date +%s)
rm -rf "$prefix" "$deps/obj" "$deps/npm" "$deps/stamp"
mkdir -p "$deps/src" "$deps/obj" "$prefix/include" "$prefix/lib"

# --- Sources: Debian's source packages, unpacked with Debian's patches applied.
src_packages=(zlib libsdl2 freetype libsdl2-ttf libjpeg-turbo)
bash "$root/scripts/web/debsrc.sh" zlib
(
  cd "$deps/src"
  for p in "${src_packages[@]}"; do
    compgen -G "$p-[0-9]*/" >/dev/null && continue
    apt-get source -qq "$p" >"$p.log" 2>&1 || { cat "$p.log"; exit 1; }
  done
)
srcdir() {
  local dirs=("$deps/src/$1"-[0-9]*/)
  echo "${dirs[0]%/}"
}
zlib_src=$(srcdir zlib)
sdl_src=$(srcdir libsdl2)
ft_src=$(srcdir freetype)
ttf_src=$(srcdir libsdl2-ttf)
jpeg_src=$(srcdir libjpeg-turbo)

# compile NAME CFLAGS FILE...: compiles the files in parallel into lib NAME.a of the prefix.
compile() {
  local name=$1 cflags=$2
  shift 2
  local obj=$deps/obj/$name
  mkdir -p "$obj"
  printf '%s\n' "$@" | CFLAGS="$cflags" OBJ="$obj" xargs -P "$jobs" -I{} sh -c '
    o="$OBJ/$(echo "{}" | tr / _).o"
    emcc -O2 $CFLAGS -c "{}" -o "$o" 2>"$o.log" || { cat "$o.log"; exit 255; }'
  rm -f "$prefix/lib/$name.a"
  emar rcs "$prefix/lib/$name.a" "$obj"/*.o
}

# --- zlib: its source list, no configure needed.
(cd "$zlib_src" && compile libz "-I. -DHAVE_UNISTD_H -DHAVE_STDARG_H" adler32.c compress.c crc32.c deflate.c gzclose.c \
  gzlib.c gzread.c gzwrite.c infback.c inffast.c inflate.c inftrees.c trees.c uncompr.c zutil.c)
cp "$zlib_src/zlib.h" "$zlib_src/zconf.h" "$prefix/include/"

# --- SDL2: its emscripten source list with the bundled emscripten configuration header
# (CMake's configure would take minutes: every check is a full compile and link). Threads
# are off: SDL's audio then runs from the browser's audio callback.
sdl_dirs=(. atomic audio audio/disk audio/dummy audio/emscripten cpuinfo dynapi events file
  filesystem/emscripten haptic haptic/dummy joystick joystick/emscripten joystick/virtual libm
  loadso/dlopen locale locale/emscripten misc misc/emscripten power power/emscripten render
  render/software render/opengles2 sensor sensor/dummy stdlib thread thread/generic timer
  timer/unix video video/dummy video/emscripten video/yuv2rgb)
(cd "$sdl_src" && compile libSDL2 "-Iinclude -Isrc" $(for d in "${sdl_dirs[@]}"; do ls src/$d/*.c; done))
mkdir -p "$prefix/include/SDL2"
cp "$sdl_src"/include/*.h "$prefix/include/SDL2/"

# --- FreeType: its documented plain build (every module, the bundled gzip reader), with
# Debian's configuration patches as applied to the source.
ft_files=(base/ftsystem.c base/ftinit.c base/ftdebug.c base/ftbase.c base/ftbbox.c
  base/ftglyph.c base/ftbdf.c base/ftbitmap.c base/ftcid.c base/ftfstype.c base/ftgasp.c
  base/ftgxval.c base/ftmm.c base/ftotval.c base/ftpatent.c base/ftpfr.c base/ftstroke.c
  base/ftsynth.c base/fttype1.c base/ftwinfnt.c autofit/autofit.c bdf/bdf.c cff/cff.c
  cid/type1cid.c gzip/ftgzip.c lzw/ftlzw.c pcf/pcf.c pfr/pfr.c psaux/psaux.c
  pshinter/pshinter.c psnames/psnames.c raster/raster.c sdf/sdf.c sfnt/sfnt.c smooth/smooth.c
  svg/svg.c truetype/truetype.c type1/type1.c type42/type42.c winfonts/winfnt.c)
(cd "$ft_src" && compile libfreetype "-DFT2_BUILD_LIBRARY -Iinclude" "${ft_files[@]/#/src/}")
mkdir -p "$prefix/include/freetype2"
cp -r "$ft_src/include/freetype" "$ft_src/include/ft2build.h" "$prefix/include/freetype2/"

# --- SDL2_ttf: one source file.
(cd "$ttf_src" && compile libSDL2_ttf "-I$prefix/include/SDL2 -I$prefix/include/freetype2" SDL_ttf.c)
cp "$ttf_src/SDL_ttf.h" "$prefix/include/SDL2/"

# --- libjpeg-turbo: its own CMake build, without SIMD and TurboJPEG.
jpeg_build=$deps/obj/libjpeg-turbo
mkdir -p "$jpeg_build"
if ! emcmake cmake -S "$jpeg_src" -B "$jpeg_build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_INSTALL_PREFIX="$prefix" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF \
  -DWITH_TURBOJPEG=OFF -DWITH_JAVA=OFF -DCMAKE_POLICY_DEFAULT_CMP0091=NEW \
  >"$jpeg_build/configure.log" 2>&1; then
  cat "$jpeg_build/configure.log"
  exit 1
fi
# CMake's size probe misreads size_t under this compiler; wasm32 has a 4-byte size_t.
sed -i 's/^#define SIZEOF_SIZE_T .*/#define SIZEOF_SIZE_T  4/' "$jpeg_build/jconfigint.h"
if ! cmake --build "$jpeg_build" --target jpeg-static -j "$jobs" >"$jpeg_build/build.log" 2>&1; then
  cat "$jpeg_build/build.log"
  exit 1
fi
cp "$jpeg_build/libjpeg.a" "$prefix/lib/libjpeg.a"
cp "$jpeg_src/jpeglib.h" "$jpeg_src/jmorecfg.h" "$jpeg_src/jerror.h" "$jpeg_build/jconfig.h" \
  "$prefix/include/"

# --- npm packages: the MIDI synthesizer (FluidSynth built for the browser) and the DevTools
# client. Installed from the lock file; no browser is downloaded.
mkdir -p "$deps/npm"
cp "$root/web/package.json" "$root/web/package-lock.json" "$deps/npm/"
(cd "$deps/npm" && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error >npm.log 2>&1) ||
  { cat "$deps/npm/npm.log"; exit 1; }

echo "$stamp" >"$deps/stamp"
echo "web: dependencies built in $(($(date +%s) - start)) s"
