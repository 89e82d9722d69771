// Run-length encoders: the RLE8 and RLE4 data of a paletted picture, as a BMP file and a
// TDIB store it compressed (DecodeRLE in DIB.h reads it back).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace vd {

// The RLE8 data of a `width` x `height` picture of palette indices (`indices`: rows top
// first, width x height bytes): rows bottom first, each made of encoded runs (count,
// index) and absolute runs (0, count >= 3, the indices, a pad byte to an even length),
// ended by an end of line (0, 0); the last row ends with the end of picture (0, 1) instead.
// Raises ERangeError "Range check error" when `indices` is shorter than the picture or a
// side is negative.
std::vector<uint8_t> EncodeRLE8(int32_t width, int32_t height, std::span<const uint8_t> indices);

// The RLE4 data of a 4-bit picture, laid out as EncodeRLE8's: an encoded run repeats one
// index in both nibbles; an absolute run packs two pixels a byte, high nibble first, and
// is padded to an even number of bytes. Only the low 4 bits of each index are kept. Errors
// as EncodeRLE8's.
std::vector<uint8_t> EncodeRLE4(int32_t width, int32_t height, std::span<const uint8_t> indices);

}  // namespace vd
