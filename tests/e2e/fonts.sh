# The game draws with the faces it carries: the replay driver's frame (overlay with a
# selected soldier, side-panel arrows) is the same under a fontconfig configuration that
# knows no font at all. Without its own faces the game would then draw other text, which
# the last run shows, so that the empty configuration is known to take the fonts away.
#
# Arguments: REPLAY RUN_DIR. No display needed.
set -euo pipefail
replay=$1 run_dir=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAILED: $*"
  echo "files kept in $work"
  trap - EXIT
  exit 1
}
[ -f "$run_dir/Fonts/ms-sans-serif.ttf" ] || fail "$run_dir/Fonts holds no carried faces"

cat >"$work/empty.conf" <<'CONF'
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "fonts.dtd">
<fontconfig></fontconfig>
CONF
# shot NAME DIR [ENV...]: the frame after selecting the archer, run in DIR.
shot() {
  local name=$1 dir=$2
  shift 2
  cat >"$work/$name.txt" <<SCRIPT
move 450 275
down left 450 275
up left 450 275
tick 5
screenshot $work/$name.bmp
SCRIPT
  (cd "$dir" && env "$@" "$replay" "$work/$name.txt") >"$work/$name.log" 2>&1 ||
    fail "the replay driver failed ($name): $(cat "$work/$name.log")"
}
shot usual "$run_dir"
shot no_system_fonts "$run_dir" FONTCONFIG_FILE="$work/empty.conf"
cmp -s "$work/usual.bmp" "$work/no_system_fonts.bmp" ||
  fail "the frame differs without system fonts"

# The same assets without the carried faces.
mkdir "$work/bare"
for f in Anim.DXG Curseurs.DXG SND1.dxw; do ln -s "$run_dir/$f" "$work/bare/$f"; done
ln -s "$run_dir/SFX" "$work/bare/SFX"
shot bare "$work/bare" FONTCONFIG_FILE="$work/empty.conf"
! cmp -s "$work/usual.bmp" "$work/bare.bmp" ||
  fail "the empty fontconfig configuration did not take the system fonts away"
echo "passed"
