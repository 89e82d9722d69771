// Palette: deterministic colour reduction of the generated pictures to 8-bit (256 colours)
// and 4-bit (16 colours) paletted forms, for the stored picture kinds that need a palette.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tools/assetgen/Raster.h"

namespace vd::assetgen {

// A paletted picture: one palette index per pixel, top row first.
struct IndexedImage {
  int32_t Width = 0;
  int32_t Height = 0;
  int32_t BitCount = 8;      // 4 or 8
  std::vector<Rgb> Palette;  // at most 2^BitCount entries
  std::vector<uint8_t> Indices;

  uint8_t At(int32_t x, int32_t y) const { return Indices[static_cast<size_t>(y) * Width + x]; }
};

// Reduces `image` to at most 2^bitCount colours (bitCount 4 or 8). A picture with few enough
// colours keeps them exactly; otherwise median cut chooses the palette and each pixel takes
// the nearest entry. The transparent colour, when present, is kept exactly as entry 0 and no
// other pixel maps to it; no other entry is near the key (see NearKey).
IndexedImage Quantize(const RgbImage& image, int32_t bitCount);

// The RGB picture that an indexed picture stands for.
RgbImage Expand(const IndexedImage& image);

}  // namespace vd::assetgen
