// PictureFixtures: pictures for the tests and benchmarks. Builders for stored DIB forms,
// BMP files and run-length data; a guarded run-length decode; sprite-sheet-like rows of
// palette indices; a small DIB.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "valdrune/images/Bitmap.h"
#include "valdrune/images/DIB.h"
#include "valdrune/object/Streams.h"

namespace vd::test {

using Bytes = std::vector<uint8_t>;

inline void Put16(Bytes& b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}
inline void Put32(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
inline uint32_t Get32(const Bytes& b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}
inline void Append(Bytes& b, const Bytes& more) {
  b.insert(b.end(), more.begin(), more.end());
}

// A 40-byte information header.
inline Bytes InfoHeader(int32_t width, int32_t height, uint32_t bitCount, uint32_t compression,
                        uint32_t sizeImage = 0, uint32_t colorsUsed = 0) {
  Bytes b;
  Put32(b, 40);
  Put32(b, static_cast<uint32_t>(width));
  Put32(b, static_cast<uint32_t>(height));
  Put16(b, 1);
  Put16(b, bitCount);
  Put32(b, compression);
  Put32(b, sizeImage);
  Put32(b, 0);
  Put32(b, 0);
  Put32(b, colorsUsed);
  Put32(b, 0);
  return b;
}

// A 12-byte core header.
inline Bytes CoreHeader(uint16_t width, uint16_t height, uint16_t bitCount) {
  Bytes b;
  Put32(b, 12);
  Put16(b, width);
  Put16(b, height);
  Put16(b, 1);
  Put16(b, bitCount);
  return b;
}

// `n` 4-byte palette entries: entry i = (blue i, green 255 - i, red i * 7, 0).
inline Bytes Palette4(int n) {
  Bytes b;
  for (int i = 0; i < n; ++i) {
    b.push_back(static_cast<uint8_t>(i));
    b.push_back(static_cast<uint8_t>(255 - i));
    b.push_back(static_cast<uint8_t>(i * 7));
    b.push_back(0);
  }
  return b;
}

inline int32_t RowBytes(int32_t width, int32_t bitCount) {
  return ((width * bitCount + 31) / 32) * 4;
}

// Deterministic pixel rows (bottom row first) of the given geometry; padding bytes zero.
inline Bytes PatternRows(int32_t width, int32_t height, int32_t bitCount, uint32_t seed = 1) {
  const int32_t rb = RowBytes(width, bitCount);
  Bytes b(static_cast<size_t>(rb) * height, 0);
  const int32_t used = (width * bitCount + 7) / 8;
  for (int32_t y = 0; y < height; ++y)
    for (int32_t i = 0; i < used; ++i) {
      seed = seed * 1103515245u + 12345u;
      b[static_cast<size_t>(y) * rb + i] = static_cast<uint8_t>(seed >> 16);
    }
  // Bits of the last byte beyond the row's pixels stay zero, as writers leave them.
  if ((width * bitCount) % 8) {
    const int spare = 8 - (width * bitCount) % 8;
    for (int32_t y = 0; y < height; ++y)
      b[static_cast<size_t>(y) * rb + used - 1] &= static_cast<uint8_t>(0xFF << spare);
  }
  return b;
}

// Run-length encodes rows of pixels (one byte a pixel, values below 16 for RLE4): encoded
// runs for repeats, absolute runs (with their pad byte) for the rest, end of line after
// each row and end of picture at the end.
inline Bytes EncodeRLE(const std::vector<std::vector<uint8_t>>& rows, bool rle4) {
  Bytes out;
  for (const auto& row : rows) {
    size_t x = 0;
    const size_t w = row.size();
    while (x < w) {
      // RLE4 encoded runs repeat a pair of pixels; RLE8 runs one pixel.
      size_t run = 1;
      if (rle4) {
        while (x + run < w && run < 255 && row[x + run] == row[x + (run & 1)]) ++run;
      } else {
        while (x + run < w && run < 255 && row[x + run] == row[x]) ++run;
      }
      if (run >= 3 || w - x < 3) {
        const uint8_t v =
            rle4 ? static_cast<uint8_t>((row[x] << 4) | (run > 1 ? row[x + 1] : 0)) : row[x];
        out.push_back(static_cast<uint8_t>(run));
        out.push_back(v);
        x += run;
        continue;
      }
      // An absolute run up to the next repeat of three.
      size_t n = 0;
      while (x + n < w && n < 255) {
        if (x + n + 2 < w && row[x + n] == row[x + n + 1] && row[x + n] == row[x + n + 2]) break;
        ++n;
      }
      if (n < 3) n = std::min<size_t>(3, w - x);
      out.push_back(0);
      out.push_back(static_cast<uint8_t>(n));
      size_t bytes = 0;
      for (size_t k = 0; k < n; ++k) {
        if (!rle4) {
          out.push_back(row[x + k]);
          ++bytes;
        } else if (!(k & 1)) {
          out.push_back(static_cast<uint8_t>(row[x + k] << 4));
          ++bytes;
        } else {
          out.back() |= row[x + k];
        }
      }
      if (bytes & 1) out.push_back(0);
      x += n;
    }
    out.push_back(0);
    out.push_back(0);
  }
  out.push_back(0);
  out.push_back(1);
  return out;
}

inline constexpr uint8_t kCanary = 0xA5;
inline constexpr size_t kGuard = 64;

// A BMP file: the 14-byte file header (bits at `bitsOffset`, or right after `info`), the
// information block, `gap` zero bytes, then the bits.
inline Bytes BmpFile(const Bytes& info, const Bytes& bits, size_t gap = 0) {
  Bytes file = {'B', 'M'};
  Put32(file, static_cast<uint32_t>(14 + info.size() + gap + bits.size()));
  Put32(file, 0);
  Put32(file, static_cast<uint32_t>(14 + info.size() + gap));
  Append(file, info);
  file.resize(file.size() + gap, 0);
  Append(file, bits);
  return file;
}

// The graphic data: the 4-byte length, then the file.
inline Bytes WithLength(const Bytes& file) {
  Bytes b;
  Put32(b, static_cast<uint32_t>(file.size()));
  Append(b, file);
  return b;
}

inline TBitmap ReadBitmap(const Bytes& data) {
  TBitmap bmp;
  TMemoryStream s(data);
  bmp.ReadData(s);
  return bmp;
}

// A run-length decode into rows with guard bytes on both sides; the guards must survive.
struct Decoded {
  int32_t bits, width, height, rowBytes;
  std::vector<uint8_t> buffer;
  const uint8_t* Rows() const { return buffer.data() + kGuard; }
  // Pixel (x, r), r = 0 the bottom row.
  int Pixel(int32_t x, int32_t r) const {
    const uint8_t* row = Rows() + static_cast<size_t>(r) * rowBytes;
    if (bits == 8) return row[x];
    return (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 0x0F;
  }
  std::vector<std::vector<int>> Pixels() const {
    std::vector<std::vector<int>> out(static_cast<size_t>(height));
    for (int32_t r = 0; r < height; ++r)
      for (int32_t x = 0; x < width; ++x) out[static_cast<size_t>(r)].push_back(Pixel(x, r));
    return out;
  }
  bool GuardsIntact() const {
    const size_t inner = static_cast<size_t>(rowBytes) * height;
    for (size_t i = 0; i < kGuard; ++i)
      if (buffer[i] != kCanary || buffer[kGuard + inner + i] != kCanary) return false;
    return true;
  }
  // Bytes of the rows beyond the last pixel stay as they were (zero).
  bool PaddingZero() const {
    const int32_t used = (width * bits + 7) / 8;
    for (int32_t r = 0; r < height; ++r) {
      const uint8_t* row = Rows() + static_cast<size_t>(r) * rowBytes;
      for (int32_t i = used; i < rowBytes; ++i)
        if (row[i]) return false;
      if (bits == 4 && (width & 1) && (row[used - 1] & 0x0F)) return false;
    }
    return true;
  }
};

inline Decoded Decode(int32_t bits, int32_t width, int32_t height, const Bytes& data) {
  Decoded d{bits, width, height, RowBytes(width, bits), {}};
  const size_t inner = static_cast<size_t>(d.rowBytes) * height;
  d.buffer.assign(inner + 2 * kGuard, kCanary);
  std::fill(d.buffer.begin() + kGuard,
            d.buffer.begin() + static_cast<std::ptrdiff_t>(kGuard + inner), 0);
  DecodeRLE(data.data(), data.size(), bits, width, height, d.rowBytes, d.buffer.data() + kGuard);
  return d;
}

inline TMemoryStream StreamOf(const Bytes& b) {
  return TMemoryStream(b);
}

// `size` rows of `size` palette indices below `values`, as sprite sheets have them: runs of
// 4 to 40 pixels of one value and noisy stretches of 4 to 20 pixels, about seven runs to
// three stretches. The same seed gives the same rows.
inline std::vector<std::vector<uint8_t>> SheetRows(int32_t size, int values, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<std::vector<uint8_t>> rows(static_cast<size_t>(size));
  for (auto& row : rows) {
    while (static_cast<int32_t>(row.size()) < size) {
      const bool run = rng() % 10 < 7;
      const size_t len = run ? 4 + rng() % 37 : 4 + rng() % 17;
      const auto v = static_cast<uint8_t>(rng() % values);
      for (size_t i = 0; i < len && static_cast<int32_t>(row.size()) < size; ++i)
        row.push_back(run ? v : static_cast<uint8_t>(rng() % values));
    }
  }
  return rows;
}

// A 1-bit DIB of 2 x 1 pixels: a white dot, then black.
inline std::unique_ptr<TDIB> DotPicture() {
  auto dib = std::make_unique<TDIB>();
  dib->SetSize(2, 1, 1);
  TDIBPalette palette{};
  palette[1] = TRGBQuad{255, 255, 255, 0};
  dib->SetPaletteEntries(palette);
  dib->SetPixels(0, 0, 1);
  return dib;
}

}  // namespace vd::test
