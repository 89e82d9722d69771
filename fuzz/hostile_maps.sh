#!/usr/bin/env bash
# bash fuzz/hostile_maps.sh ASSETTOOL [DIR]
# Writes the hostile Tiled maps of docs/reliability.md ("Memory and time of one map") into
# DIR (default: a new temporary folder) and runs `ASSETTOOL map --info` on each, printing
# its exit status, maximum resident set size, wall time and message.
set -euo pipefail
tool=$(realpath "$1")
dir=${2:-$(mktemp -d)}
mkdir -p "$dir"
cd "$dir"
python3 - <<'PY'
import base64, os, zlib
def m(body, ts=""):
    return ('<?xml version="1.0"?>\n<map width="2" height="2" tilewidth="16" tileheight="16">\n'
            + ts + body + '</map>\n')
def w(name, text):
    open(name, 'w').write(text)
cap = 64 << 20
head = m('')[:-7]
w('deep.tmx', m('<group>' * 150000 + '</group>' * 150000))
blob = base64.b64encode(zlib.compress(bytes(4 << 24), 9)).decode()
w('forty.tmx', m(('<layer name="L" width="4096" height="4096"><data encoding="base64" '
                  'compression="zlib">%s</data></layer>\n' % blob) * 40))
w('csv-cap.tmx', m('<layer name="L" width="4096" height="4096"><data encoding="csv">'
                   + '1,' * (4096 * 4096 - 1) + '1</data></layer>'))
w('elements.tmx', head + '<a/>' * ((cap - len(head) - 10) // 4) + '</map>')
w('objects.tmx', head + '<objectgroup>' + '<object/>' * ((cap - len(head) - 40) // 9)
  + '</objectgroup></map>')
w('props.tmx', head + '<properties>' + '<property name="p"/>' * ((cap - len(head) - 40) // 20)
  + '</properties></map>')
w('big.tsx', '<tileset name="T" tilewidth="16" tileheight="16"><image source="t.png" '
  'width="16" height="16"/>' + '<tile id="1"><properties><property name="a" type="bool" '
  'value="true"/></properties></tile>' * 500000 + '</tileset>')
w('many-tsx.tmx', m('', '<tileset firstgid="1" source="big.tsx"/>\n' * 1000))
for name, src in [('devzero', '/dev/zero'), ('fifo', 'pipe'), ('folder', ''), ('dot', '.')]:
    w(name + '.tmx', m('', '<tileset firstgid="1" source="%s"/>\n' % src))
if not os.path.exists('pipe'):
    os.mkfifo('pipe')
w('overflow.tmx', m('', '<tileset firstgid="1" name="T" tilewidth="1" tileheight="1" '
  'margin="2147483647" spacing="2147483647"><image source="t.png" width="2147483647" '
  'height="2147483647"/></tileset>\n<tileset firstgid="2" name="U" tilewidth="1" '
  'tileheight="1"><image source="t.png" width="2147483647" height="2147483647"/></tileset>\n'))
w('gid-junk.tmx', m('<layer name="L" width="2" height="2"><data><tile gid="1junk"/><tile/>'
                    '<tile/><tile/></data></layer>'))
w('gid-wrap.tmx', m('<layer name="L" width="2" height="2"><data><tile gid="4294967297"/>'
                    '<tile/><tile/><tile/></data></layer>'))
PY
for f in deep forty csv-cap elements objects props many-tsx devzero fifo folder dot overflow \
  gid-junk gid-wrap; do
  set +e
  /usr/bin/time -f "%M %e" -o time.txt timeout 120 "$tool" map --info "$f.tmx" >/dev/null 2>err.txt
  status=$?
  set -e
  read -r kb seconds < <(tail -1 time.txt)
  printf "%-9s exit %d %8d KB %6.2f s  %s\n" "$f" "$status" "$kb" "$seconds" \
    "$(head -c 160 err.txt | tr '\n' ' ')"
done
echo "files in $dir"
