#!/usr/bin/env bash
# Makes Debian's source packages of this release reachable: writes a deb-src entry for each
# enabled binary entry of the release's own suite, derived from the machine's apt sources
# (same mirror, suites and components), then refreshes the package lists. Does nothing when
# source packages are already reachable.
set -euo pipefail

probe=${1:-zlib}
if apt-cache showsrc "$probe" 2>/dev/null | grep -q '^Package:'; then
  exit 0
fi

. /etc/os-release
codename=${VERSION_CODENAME:?no release codename in /etc/os-release}
out=/etc/apt/sources.list.d/valdrune-deb-src.sources
tmp=$(mktemp)
trap 'rm -f "$tmp"' EXIT

# deb822 files: copy each stanza whose Types has deb and whose Suites has the release's own
# suite, with Types set to deb-src.
for f in /etc/apt/sources.list.d/*.sources; do
  [ -e "$f" ] && [ "$f" != "$out" ] || continue
  awk -v codename="$codename" '
    function flush() {
      if (stanza != "" && types ~ /(^| )deb( |$)/ && (" " suites " ") ~ (" " codename " "))
        printf "%s\n", stanza
      stanza = ""; types = ""; suites = ""
    }
    /^[[:space:]]*$/ { flush(); next }
    /^#/ { next }
    /^Types:/ { types = $0; sub(/^Types:[[:space:]]*/, "", types); stanza = stanza "Types: deb-src\n"; next }
    /^Suites:/ { suites = $0; sub(/^Suites:[[:space:]]*/, "", suites) }
    { stanza = stanza $0 "\n" }
    END { flush() }
  ' "$f" >>"$tmp"
done
# One-line files: "deb [opts] URI SUITE COMPONENTS..." for the release's own suite.
for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
  [ -e "$f" ] || continue
  awk -v codename="$codename" '
    $1 == "deb" {
      i = 2
      if ($2 ~ /^\[/) { while ($i !~ /\]$/) i++; i++ }
      if ($(i + 1) != codename) next
      sub(/^deb/, "deb-src"); print
    }' "$f" | while read -r line; do
    printf '%s\n' "$line" >>"$tmp.list"
  done
done

if [ ! -s "$tmp" ] && [ ! -s "$tmp.list" ]; then
  echo "web: no apt source entry for release $codename to derive a deb-src entry from" >&2
  exit 1
fi
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
if [ -s "$tmp" ]; then
  "${sudo[@]}" install -m 644 "$tmp" "$out"
fi
if [ -s "$tmp.list" ]; then
  "${sudo[@]}" install -m 644 "$tmp.list" "${out%.sources}.list"
  rm -f "$tmp.list"
fi
echo "web: added deb-src entries for $codename; refreshing the package lists"
"${sudo[@]}" apt-get update -qq
