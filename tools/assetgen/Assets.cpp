/*
 * Gathers the generated pictures into lists of named items, each carrying its drawing, cut size,
 * transparency and stored kind. Nothing is compressed or reduced to a palette here: the lists hold
 * full RGB pictures.
 */
#include "tools/assetgen/Assets.h"

#include "tools/assetgen/Cursors.h"
#include "tools/assetgen/Ground.h"
#include "tools/assetgen/Soldiers.h"

namespace vd::assetgen {

// Rgb24 and Bitfield565 fall to the default, so 0 means that the picture has no palette.
int32_t PaletteBits(StoredKind kind) {
  switch (kind) {
    case StoredKind::Rle8:
      return 8;
    case StoredKind::Pal4:
    case StoredKind::Rle4:
      return 4;
    default:
      return 0;
  }
}

std::vector<PictureAsset> SceneItems() {
  std::vector<PictureAsset> items;
  // The grass and the wall are opaque: drawn without the key (a plain copy).
  items.push_back({"herbe", GrassCell(), 0, 0, false, kTransparentTColor, StoredKind::Rgb24});
  items.push_back({"gallet", PebbleCell(), 0, 0, true, kTransparentTColor, StoredKind::Pal4});
  items.push_back(
      {"Muret", WallCell(), 0, 0, false, kTransparentTColor, StoredKind::Bitfield565});
  // The soldier sheets hold many patterns, so they pass a cut size; the zeros elsewhere make the
  // whole picture one pattern.
  items.push_back({"Archer2", SoldierSheet(SoldierKind::Archer), kSoldierWidth, kSoldierHeight,
                   true, kTransparentTColor, StoredKind::Rle8});
  items.push_back({"Grunt2", SoldierSheet(SoldierKind::Grunt), kSoldierWidth, kSoldierHeight, true,
                   kTransparentTColor, StoredKind::Rle8});
  return items;
}

std::vector<PictureAsset> CursorItems() {
  std::vector<PictureAsset> items;
  items.push_back({"Pointer", PointerPicture(), 0, 0, true, kTransparentTColor, StoredKind::Pal4});
  items.push_back(
      {"Selection", SelectionMarker(), 0, 0, true, kTransparentTColor, StoredKind::Rle8});
  items.push_back({"Cursor", MouseCursor(), 0, 0, true, kTransparentTColor, StoredKind::Rle4});
  return items;
}

}  // namespace vd::assetgen
