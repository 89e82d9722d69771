/*
 * Writes a picture as a BMP file: both headers first, then the pixel rows, through helpers that
 * emit little-endian numbers on any host.
 */
#include "tools/assetgen/Bmp.h"

#include <fstream>

namespace vd::assetgen {

namespace {

void Put32(std::ofstream& f, uint32_t v) {
  const char b[4] = {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
  f.write(b, 4);
}
void Put16(std::ofstream& f, uint16_t v) {
  const char b[2] = {char(v), char(v >> 8)};
  f.write(b, 2);
}

}  // namespace

bool WriteBmpFile(const std::string& path, const RgbImage& img) {
  std::ofstream f(path, std::ios::binary);
  if (!f) return false;
  // Rows are padded to a multiple of four bytes: 5 pixels take 15 bytes, stored as 16.
  const uint32_t rowBytes = (static_cast<uint32_t>(img.Width) * 3 + 3) & ~3u;
  const uint32_t size = rowBytes * static_cast<uint32_t>(img.Height);
  f.write("BM", 2);
  // The pixels start at byte 54, after the 14-byte file header and the 40-byte info header.
  Put32(f, 54 + size), Put32(f, 0), Put32(f, 54);
  Put32(f, 40), Put32(f, static_cast<uint32_t>(img.Width)),
      Put32(f, static_cast<uint32_t>(img.Height));
  Put16(f, 1), Put16(f, 24), Put32(f, 0), Put32(f, size);
  Put32(f, 2835), Put32(f, 2835), Put32(f, 0), Put32(f, 0);
  std::string row(rowBytes, '\0');
  // A positive height means bottom-up rows, so the last row goes first.
  for (int32_t y = img.Height - 1; y >= 0; --y) {
    for (int32_t x = 0; x < img.Width; ++x) {
      const Rgb c = img.At(x, y);
      row[3 * x] = char(c.B), row[3 * x + 1] = char(c.G), row[3 * x + 2] = char(c.R);
    }
    f.write(row.data(), rowBytes);
  }
  return static_cast<bool>(f);
}

}  // namespace vd::assetgen
