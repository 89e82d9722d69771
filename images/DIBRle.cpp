// The run-length decoder of RLE8 and RLE4 pictures.
#include <algorithm>
#include <cstring>

#include "valdrune/images/DIB.h"

namespace vd {

namespace {
// Sets the nibble of pixel `c` in a 4-bit row, keeping the other nibble.
inline void SetNibble(uint8_t* row, int64_t c, uint8_t v) {
  uint8_t& b = row[c >> 1];
  b = (c & 1) ? static_cast<uint8_t>((b & 0xF0) | (v & 0x0F))
              : static_cast<uint8_t>((b & 0x0F) | (v << 4));
}
}  // namespace

// The decoder keeps a column and a row (row 0 the bottom one) and writes only pixels
// inside 0..width-1 x 0..height-1:
// - pixels of encoded and absolute runs that fall past the end of the row are dropped
//   (the column still advances, so the rest of that row is dropped too until the next
//   end of line);
// - a delta that moves past the end of the row drops the pixels that follow on that row;
//   one that moves at or above the top row ends decoding, as does an end of line on the
//   top row: rows only ever move up, so nothing after it could be written;
// - an absolute run longer than the data left copies the pixels that are there and ends
//   decoding; so does a pair or a delta cut short;
// - data that ends without end of picture simply ends decoding.
// Everything written before the decoder stops stays; pixels never written stay 0.

void DecodeRLE(const uint8_t* data, size_t size, int32_t bitCount, int32_t width, int32_t height,
               int32_t rowBytes, uint8_t* rows) {
  if (width <= 0 || height <= 0 || (bitCount != 4 && bitCount != 8)) return;
  const bool rle4 = bitCount == 4;
  size_t pos = 0;
  int64_t x = 0;  // never more than width
  int64_t y = 0;
  uint8_t* row = rows;
  while (pos + 2 <= size) {
    const uint8_t count = data[pos];
    const uint8_t value = data[pos + 1];
    pos += 2;
    if (count > 0) {
      const int64_t n = std::min<int64_t>(count, width - x);
      if (n > 0) {
        if (!rle4) {
          std::memset(row + x, value, static_cast<size_t>(n));
        } else {
          const uint8_t hi = value >> 4, lo = value & 0x0F;
          int64_t c = x, i = 0;
          if (c & 1) {  // the run starts in a byte's low nibble
            SetNibble(row, c++, hi);
            i = 1;
          }
          const uint8_t pair = i ? static_cast<uint8_t>((lo << 4) | hi) : value;
          const int64_t pairs = (n - i) / 2;
          std::memset(row + (c >> 1), pair, static_cast<size_t>(pairs));
          c += 2 * pairs;
          i += 2 * pairs;
          if (i < n) SetNibble(row, c, (i & 1) ? lo : hi);
        }
      }
      x = std::min<int64_t>(x + count, width);
    } else if (value == 0) {  // end of line
      x = 0;
      if (++y >= height) return;
      row += rowBytes;
    } else if (value == 1) {  // end of picture
      return;
    } else if (value == 2) {  // delta
      if (pos + 2 > size) return;
      x = std::min<int64_t>(x + data[pos], width);
      y += data[pos + 1];
      pos += 2;
      if (y >= height) return;
      row = rows + y * rowBytes;
    } else {  // absolute run of `value` pixels
      const int64_t want = value;
      const size_t bytes = rle4 ? (static_cast<size_t>(want) + 1) / 2 : static_cast<size_t>(want);
      const size_t have = std::min(bytes, size - pos);
      const int64_t pixels = std::min<int64_t>(
          want, rle4 ? static_cast<int64_t>(have) * 2 : static_cast<int64_t>(have));
      const int64_t n = std::min<int64_t>(pixels, width - x);
      const uint8_t* src = data + pos;
      if (n > 0) {
        if (!rle4) {
          std::memcpy(row + x, src, static_cast<size_t>(n));
        } else if (!(x & 1)) {
          std::memcpy(row + (x >> 1), src, static_cast<size_t>(n / 2));
          if (n & 1) SetNibble(row, x + n - 1, src[n / 2] >> 4);
        } else {
          for (int64_t k = 0; k < n; ++k)
            SetNibble(row, x + k, (k & 1) ? (src[k >> 1] & 0x0F) : (src[k >> 1] >> 4));
        }
      }
      if (have < bytes) return;
      x = std::min<int64_t>(x + want, width);
      pos += bytes;
      pos += pos & 1;  // an odd-length run is followed by one pad byte
    }
  }
}

}  // namespace vd
