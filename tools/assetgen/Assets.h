// Assets: the demo's whole generated content, as the packaging step needs it.
//
// Every function makes its result from nothing but fixed seeds: the same bytes every time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/assetgen/Palette.h"
#include "tools/assetgen/Raster.h"

namespace vd::assetgen {

// The stored picture kind an item is meant to be written as, so that the game's archives
// exercise each of the picture reader's paths.
enum class StoredKind {
  Rgb24,        // plain 24-bit rows
  Rle8,         // 8-bit palette, run-length compressed
  Bitfield565,  // 16-bit 5-6-5 with channel masks
  Pal4,         // 4-bit palette, plain rows
  Rle4,         // 4-bit palette, run-length compressed
};

// Bits per pixel of a paletted kind (4 or 8); 0 for the kinds without a palette.
int32_t PaletteBits(StoredKind kind);

// One item of an image list: its name, its picture and how the picture is cut.
struct PictureAsset {
  std::string Name;
  RgbImage Picture;
  int32_t PatternWidth = 0;   // 0: the picture's width
  int32_t PatternHeight = 0;  // 0: the picture's height
  bool Transparent = true;
  uint32_t TransparentColor = kTransparentTColor;  // TColor, 0x00BBGGRR
  StoredKind Kind = StoredKind::Rgb24;

  // The paletted forms of the picture (4 or 8 bits), the key kept as entry 0.
  IndexedImage Paletted(int32_t bitCount) const { return Quantize(Picture, bitCount); }
};

// The items of "Anim.DXG", in archive order: "herbe", "gallet", "Muret", "Archer2",
// "Grunt2".
std::vector<PictureAsset> SceneItems();

// The items of "Curseurs.DXG": 0 a small pointer, 1 the selection marker, 2 the mouse cursor.
std::vector<PictureAsset> CursorItems();

}  // namespace vd::assetgen
