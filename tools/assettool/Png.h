// Png: PNG files in and out of the asset tool, through the engine's PNG library.
#pragma once

#include <cstdint>
#include <vector>

#include "valdrune/png/Png.h"

namespace vd::tool {

// Pixels as 0xAARRGGBB, top row first.
using TRgbaImage = TArgbImage;
using vd::kMaxPngPixels;

// True when `bytes` start with the PNG signature.
inline bool IsPng(const std::vector<uint8_t>& bytes) {
  return IsPngData(bytes.data(), bytes.size());
}
// A PNG file's pixels (DecodePng, with its errors).
inline TRgbaImage ReadPng(const std::vector<uint8_t>& bytes) {
  return DecodePng(bytes.data(), bytes.size());
}
// The picture as a PNG file (EncodePng).
inline std::vector<uint8_t> WritePng(const TRgbaImage& image) {
  return EncodePng(image);
}

}  // namespace vd::tool
