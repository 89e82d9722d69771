// Rle: run-length encoding of paletted pictures as BMP's RLE8 and RLE4 compressions store
// them, for the compressed pictures of the game's archives.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/assetgen/Palette.h"

namespace vd::assetgen {

// The RLE8 data of an 8-bit picture: rows bottom first, each made of encoded runs (count,
// index) and absolute runs (0, count >= 3, the indices, a pad byte to an even length),
// ended by an end of line (0, 0); the last row ends with the end of picture (0, 1) instead.
std::vector<uint8_t> EncodeRle8(const IndexedImage& image);

// The RLE4 data of a 4-bit picture, laid out as EncodeRle8's: an encoded run repeats one
// index in both nibbles; an absolute run packs two pixels a byte, high nibble first, and
// is padded to an even number of bytes. Indices must be below 16.
std::vector<uint8_t> EncodeRle4(const IndexedImage& image);

}  // namespace vd::assetgen
