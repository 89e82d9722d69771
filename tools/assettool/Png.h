// Png: PNG files in and out of the asset tool, through libspng.
//
// libspng rather than libpng: it reports faults as return codes, so no setjmp/longjmp
// jumps over C++ destructors; it applies no gamma unless asked, so pixels come out exactly
// as stored; and it bounds picture and chunk sizes itself, for files from anywhere.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace vd::tool {

// Pixels as 0xAARRGGBB, top row first.
struct TRgbaImage {
  int32_t Width = 0;
  int32_t Height = 0;
  std::vector<uint32_t> Pixels;

  uint32_t At(int32_t x, int32_t y) const {
    return Pixels[static_cast<size_t>(y) * static_cast<size_t>(Width) + static_cast<size_t>(x)];
  }
  uint32_t& At(int32_t x, int32_t y) {
    return Pixels[static_cast<size_t>(y) * static_cast<size_t>(Width) + static_cast<size_t>(x)];
  }
};

// Pictures larger than this many pixels are refused before any pixel is decoded.
constexpr int64_t kMaxPngPixels = int64_t{1} << 26;

// True when `bytes` start with the PNG signature.
bool IsPng(const std::vector<uint8_t>& bytes);

// Decodes a PNG file of any colour type and depth to 8 bits per channel (16-bit samples
// keep their high byte; palette transparency becomes alpha). Raises EInvalidGraphic
// "PNG image is not valid (%s)" with libspng's reason, EOutOfMemory "Out of memory" for a
// picture of more than kMaxPngPixels.
TRgbaImage ReadPng(const std::vector<uint8_t>& bytes);

// Encodes the picture: 8-bit RGB when every pixel is opaque, RGBA otherwise.
std::vector<uint8_t> WritePng(const TRgbaImage& image);

}  // namespace vd::tool
