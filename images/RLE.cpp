// The run-length encoders of 8- and 4-bit pictures.
#include "valdrune/images/RLE.h"

#include "valdrune/core/SysUtils.h"

namespace vd {

namespace {

constexpr int32_t kMaxRun = 255;

// Length of the run of equal pixels that starts at `x` (at most kMaxRun).
int32_t RunAt(const uint8_t* row, int32_t x, int32_t width) {
  int32_t n = 1;
  while (x + n < width && n < kMaxRun && row[x + n] == row[x]) ++n;
  return n;
}

// Encodes every row, bottom first. `packRun` gives an encoded run's value byte;
// `packLiteral` appends an absolute run's pixel bytes (without the pad) and answers how
// many it appended.
template <class PackRun, class PackLiteral>
std::vector<uint8_t> Encode(int32_t width, int32_t height, std::span<const uint8_t> indices,
                            PackRun packRun, PackLiteral packLiteral) {
  if (width < 0 || height < 0 || int64_t{width} * height > static_cast<int64_t>(indices.size()))
    throw ERangeError(msg::RangeError);
  std::vector<uint8_t> out;
  for (int32_t y = height - 1; y >= 0; --y) {
    const uint8_t* row = indices.data() + static_cast<size_t>(y) * static_cast<size_t>(width);
    int32_t x = 0;
    while (x < width) {
      const int32_t run = RunAt(row, x, width);
      if (run >= 2) {
        out.push_back(static_cast<uint8_t>(run));
        out.push_back(packRun(row[x]));
        x += run;
        continue;
      }
      // A stretch of pixels that do not repeat: ends where a run of two or more starts.
      int32_t end = x + 1;
      while (end < width && end - x < kMaxRun && RunAt(row, end, width) < 2) ++end;
      const int32_t count = end - x;
      if (count < 3) {
        // Absolute runs need three pixels or more (0, 1 and 0, 2 are escapes).
        for (int32_t i = x; i < end; ++i) {
          out.push_back(1);
          out.push_back(packRun(row[i]));
        }
      } else {
        out.push_back(0);
        out.push_back(static_cast<uint8_t>(count));
        const size_t written = packLiteral(out, row + x, count);
        if (written & 1) out.push_back(0);  // the next item starts on an even offset
      }
      x = end;
    }
    out.push_back(0);
    out.push_back(y == 0 ? 1 : 0);
  }
  if (height == 0) {
    out.push_back(0);
    out.push_back(1);
  }
  return out;
}

}  // namespace

std::vector<uint8_t> EncodeRLE8(int32_t width, int32_t height, std::span<const uint8_t> indices) {
  return Encode(
      width, height, indices, [](uint8_t v) { return v; },
      [](std::vector<uint8_t>& out, const uint8_t* px, int32_t n) {
        out.insert(out.end(), px, px + n);
        return static_cast<size_t>(n);
      });
}

std::vector<uint8_t> EncodeRLE4(int32_t width, int32_t height, std::span<const uint8_t> indices) {
  return Encode(
      width, height, indices,
      [](uint8_t v) { return static_cast<uint8_t>(((v & 0x0F) << 4) | (v & 0x0F)); },
      [](std::vector<uint8_t>& out, const uint8_t* px, int32_t n) {
        for (int32_t i = 0; i < n; i += 2) {
          const uint8_t hi = px[i] & 0x0F, lo = i + 1 < n ? (px[i + 1] & 0x0F) : 0;
          out.push_back(static_cast<uint8_t>((hi << 4) | lo));
        }
        return static_cast<size_t>((n + 1) / 2);
      });
}

}  // namespace vd
