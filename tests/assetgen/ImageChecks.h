// Helpers shared by the content tests: measurements on generated pictures.
#pragma once

#include <cmath>
#include <cstdint>
#include <set>

#include "tools/assetgen/Raster.h"

namespace vd::assetgen::test {

inline bool IsKey(Rgb c) {
  return c == kTransparent;
}

inline int32_t CountKey(const RgbImage& img) {
  int32_t n = 0;
  for (const Rgb& c : img.Pixels) n += IsKey(c) ? 1 : 0;
  return n;
}

inline size_t CountColours(const RgbImage& img) {
  std::set<uint32_t> s;
  for (const Rgb& c : img.Pixels) s.insert((uint32_t{c.R} << 16) | (uint32_t{c.G} << 8) | c.B);
  return s.size();
}

inline double ChannelDiff(Rgb a, Rgb b) {
  return (std::abs(a.R - b.R) + std::abs(a.G - b.G) + std::abs(a.B - b.B)) / 3.0;
}

// Mean colour step across the boundary between column x and column x + 1 (wrapping).
inline double ColumnStep(const RgbImage& img, int32_t x) {
  double sum = 0;
  for (int32_t y = 0; y < img.Height; ++y)
    sum += ChannelDiff(img.At(x, y), img.At((x + 1) % img.Width, y));
  return sum / img.Height;
}

inline double RowStep(const RgbImage& img, int32_t y) {
  double sum = 0;
  for (int32_t x = 0; x < img.Width; ++x)
    sum += ChannelDiff(img.At(x, y), img.At(x, (y + 1) % img.Height));
  return sum / img.Width;
}

// How much the wrap-around seam stands out: the step across the seam (last column to first,
// last row to first) divided by the average step between neighbouring interior columns
// and rows. About 1 for a cell that tiles without seams.
inline double SeamRatio(const RgbImage& img) {
  double inner = 0;
  for (int32_t x = 0; x + 1 < img.Width; ++x) inner += ColumnStep(img, x);
  for (int32_t y = 0; y + 1 < img.Height; ++y) inner += RowStep(img, y);
  inner /= (img.Width - 1) + (img.Height - 1);
  const double seam = std::max(ColumnStep(img, img.Width - 1), RowStep(img, img.Height - 1));
  return seam / inner;
}

}  // namespace vd::assetgen::test
