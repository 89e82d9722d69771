#!/usr/bin/env bash
# Installs every Debian package that the build, the demo and the tests need (only those
# missing), then configures and builds everything into build/. Safe to run again.
#
# It reports as it goes: one line per phase of the package step and of the configure step;
# during the build, Ninja's status line rewritten in place on a terminal, and elsewhere (a
# log, or CI=true) a progress line at every tenth of the steps and at least every 30 s.
# Compiler messages pass through as they come; a failing step prints its log.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  cmake ninja-build g++ clang pkg-config
  libsdl2-dev libx11-dev libasound2-dev libsdl2-ttf-dev fontconfig libfontconfig-dev fonts-dejavu-core
  libjpeg-dev libfluidsynth-dev timgm6mb-soundfont espeak-ng
  nlohmann-json3-dev libspng-dev libpugixml-dev zlib1g-dev libvorbis-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev python3-clang-14
  xvfb xdotool imagemagick x11-apps x11-utils time locales-all fonttools openbox
)

say() { echo "setup: $*"; }

# Runs a command with its output in a log, shown only when it fails.
logged() {
  local log=$1
  shift
  if ! "$@" >"$log" 2>&1; then
    say "failed: $* (its log, $log, ends with:)"
    tail -n 80 "$log"
    exit 1
  fi
}

mkdir -p build
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  say "${#missing[@]} of ${#packages[@]} Debian packages to install: ${missing[*]}"
  sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  apt=("${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -y -q --no-install-recommends)
  say "updating the package lists"
  logged build/apt.log "${apt[@]}" update
  say "downloading the packages and what they need"
  logged build/apt.log "${apt[@]}" install --download-only "${missing[@]}"
  say "installing them"
  logged build/apt.log "${apt[@]}" install "${missing[@]}"
  say "packages installed"
else
  say "the ${#packages[@]} Debian packages needed are installed"
fi

say "configuring build/ (log: build/configure.log)"
logged build/configure.log cmake -S . -B build -G Ninja "$@"

# Ninja's status lines ("[done/total] step") become a line at every tenth and at least
# every 30 s while steps finish; anything else (compiler messages, failures) passes.
progress() {
  local line n total pct shown=-10 at=$SECONDS
  while IFS= read -r line; do
    if [[ $line =~ ^\[([0-9]+)/([0-9]+)\]\  ]]; then
      n=${BASH_REMATCH[1]} total=${BASH_REMATCH[2]}
      ((n > 0)) || continue  # the check of the build files before any step
      pct=$((n * 100 / total))
      if ((pct / 10 > shown / 10 || SECONDS - at >= 30)); then
        say "building: $pct% ($n of $total steps)"
        shown=$pct at=$SECONDS
      fi
    elif [ "$line" = "ninja: no work to do." ]; then
      say "the build is up to date"
    else
      printf '%s\n' "$line"
    fi
  done
}

start=$SECONDS
if [ -t 1 ] && [ "${CI:-}" != true ] && [ "${TERM:-dumb}" != dumb ]; then
  say "building"
  cmake --build build
elif ! NINJA_STATUS='[%f/%t] ' cmake --build build | progress; then
  say "the build failed: its messages are above"
  exit 1
fi
say "built in $((SECONDS - start)) s"
