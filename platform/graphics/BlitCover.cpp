// The copies of front-to-back drawing: each writes only where its coverage says nothing
// is yet, and reads nothing of the destination, so a pixel deep in a pile costs no wait
// for memory. A source rectangle with opaque rows (the common sprite) goes a row at a
// time: its row's bits against the coverage's, one word each, and what is left copied in
// runs. Others go by the groups of eight destination columns a row falls in, each one byte
// of the mask: a group written already costs that byte's test, a whole group with nothing
// written yet (and no key pixel) one vector store, the rest a store per pixel written.
// Built for the x86-64 baseline (SSE2) and for AVX2, picked once by the processor's
// features.
#include "valdrune/graphics/BlitCover.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <type_traits>

// Eight 4-byte pixels make a 32-byte vector, which GCC warns would pass differently with
// and without AVX; these helpers are always inlined, so nothing passes one.
#pragma GCC diagnostic ignored "-Wpsabi"

#include "PixelBytes.h"

namespace vd::blit {

void TCoverage::Reset(int32_t width, int32_t top, int32_t bottom) {
  const bool none = width <= 0 || bottom <= top;
  width_ = none ? 0 : width;
  top_ = top;
  bottom_ = none ? top : bottom;
  const auto rows = static_cast<size_t>(bottom_ - top_);
  tileCols_ = (static_cast<size_t>(width_) + kTile - 1) / kTile;
  // A byte per tile column, and eight more so that a word may be read from any of them.
  pitch_ = tileCols_ + 8;
  words_ = (tileCols_ + 63) / 64;
  const size_t tileRows = (rows + kTile - 1) / kTile;
  mask_.assign(pitch_ * tileRows * kTile, 0);
  bits_.assign(words_ * tileRows, 0);
  full_ = 0;
  tiles_ = static_cast<int32_t>(tileCols_ * tileRows);
  if (tiles_ == 0) return;
  // What no copy writes counts as written: past the width, the last row, the bytes after.
  const auto pastWidth = static_cast<uint8_t>(0xFF << (width_ - (tileCols_ - 1) * kTile) & 0xFF);
  for (size_t y = 0; y < tileRows * kTile; ++y) {
    uint8_t* row = mask_.data() + y * pitch_;
    if (y >= rows) {
      std::fill(row, row + pitch_, 0xFF);
      continue;
    }
    row[tileCols_ - 1] = pastWidth;
    std::fill(row + tileCols_, row + pitch_, 0xFF);
  }
}

// A byte's top bit where it is 0xFF, gathered into a byte: bit k for byte k.
inline uint32_t FullBytes(uint64_t v) {
  const uint64_t ff = v & ((v & 0x7F7F7F7F7F7F7F7Fu) + 0x0101010101010101u);
  return static_cast<uint32_t>(((ff & 0x8080808080808080u) * 0x0002040810204081u) >> 56);
}

// The same where a byte is not 0.
inline uint32_t NonzeroBytes(uint64_t v) {
  const uint64_t nz = ((v & 0x7F7F7F7F7F7F7F7Fu) + 0x7F7F7F7F7F7F7F7Fu) | v;
  return static_cast<uint32_t>(((nz & 0x8080808080808080u) * 0x0002040810204081u) >> 56);
}

void TCoverage::MarkFull(int32_t tileRow, int32_t col, uint32_t full) {
  uint64_t* bits = bits_.data() + static_cast<size_t>(tileRow) * words_;
  for (; full; full &= full - 1) {
    const int32_t t = col + __builtin_ctz(full);
    const uint64_t bit = uint64_t{1} << (t & 63);
    if (bits[t >> 6] & bit) continue;
    bits[t >> 6] |= bit;
    ++full_;
  }
}

// The eight mask bytes from tile column `col` of tile row `tileRow`, over its eight rows.
inline uint64_t TCoverage::TileRowWord(int32_t tileRow, int32_t col) const {
  const uint8_t* m = mask_.data() + static_cast<size_t>(tileRow) * kTile * pitch_ + col;
  uint64_t all = ~uint64_t{0};
  for (int32_t y = 0; y < kTile; ++y) {
    uint64_t v;
    std::memcpy(&v, m + static_cast<size_t>(y) * pitch_, 8);
    all &= v;
  }
  return all;
}

void TCoverage::SettleRow(int32_t y, int32_t col, uint64_t written) {
  const int32_t tileRow = (y - top_) >> 3;
  MarkFull(tileRow, col, FullBytes(TileRowWord(tileRow, col)) & NonzeroBytes(written));
}

void TCoverage::Settle(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  const int32_t c0 = left >> 3, c1 = (right - 1) >> 3;
  for (int32_t tr = (top - top_) >> 3, last = (bottom - 1 - top_) >> 3; tr <= last; ++tr)
    for (int32_t c = c0; c <= c1; c += 8) {
      uint32_t full = FullBytes(TileRowWord(tr, c));
      if (c1 - c < 7) full &= (2u << (c1 - c)) - 1;
      MarkFull(tr, c, full);
    }
}

namespace {

using namespace pixel_bytes;

// Eight pixels of kBpp bytes as one vector.
template <int32_t kBpp>
struct TLanes;
template <>
struct TLanes<1> {
  typedef int8_t V __attribute__((vector_size(8)));
};
template <>
struct TLanes<2> {
  typedef int16_t V __attribute__((vector_size(16)));
};
template <>
struct TLanes<4> {
  typedef int32_t V __attribute__((vector_size(32)));
};
typedef int8_t TBytes8 __attribute__((vector_size(8)));

// The lanes of `v` equal to `key`, as the bits of a byte.
template <int32_t kBpp>
inline __attribute__((always_inline)) uint32_t KeyLanes(typename TLanes<kBpp>::V v,
                                                        typename TLanes<kBpp>::V key) {
  const TBytes8 is = __builtin_convertvector(v == key, TBytes8);
  uint64_t b;
  std::memcpy(&b, &is, 8);
  // The top bit of each byte gathered into the top byte.
  return static_cast<uint32_t>(((b & 0x8080808080808080u) * 0x0002040810204081u) >> 56);
}

// Lanes `lanes` (bits) of the group of eight pixels whose first column is source `s` and
// destination `d`, one pixel at a time; the key pixels left out when kKeyed. Answers the
// lanes written.
template <int32_t kBpp, bool kKeyed>
inline __attribute__((always_inline)) uint32_t Lanes(const uint8_t* s, uint8_t* d, uint32_t lanes,
                                                     uint32_t key) {
  uint32_t wrote = lanes;
  for (uint32_t todo = lanes; todo; todo &= todo - 1) {
    const int32_t i = __builtin_ctz(todo);
    const uint32_t v = LoadPixel(s + i * kBpp, kBpp);
    if (kKeyed && v == key) {
      wrote &= ~(1u << i);
      continue;
    }
    std::memcpy(d + i * kBpp, &v, kBpp);
  }
  return wrote;
}

// `n` pixels (n > 0) of a row from destination column x, from `s` to `d`, by the groups of
// eight columns they fall in: pixels of lanes outside the run are neither read nor written.
template <int32_t kBpp, bool kKeyed>
inline __attribute__((always_inline)) bool Run(const uint8_t* s, uint8_t* d, int32_t x, int32_t n,
                                               uint32_t key, uint8_t* mask) {
  bool wrote = false;
  const int32_t end = x + n;
  // Pointers at the first group's column 0 (which may lie before the run).
  s -= (x & 7) * kBpp;
  d -= (x & 7) * kBpp;
  for (int32_t g = x >> 3, last = (end - 1) >> 3; g <= last; ++g, s += 8 * kBpp, d += 8 * kBpp) {
    const int32_t c = g * 8;
    const uint32_t inRun = (0xFFu << std::max(x - c, 0)) & (0xFFu >> std::max(c + 8 - end, 0));
    const uint32_t covered = mask[g];
    uint32_t write = inRun & ~covered & 0xFF;
    if (write == 0) continue;
    if constexpr (kBpp == 3) {
      write = Lanes<3, kKeyed>(s, d, write, key);
    } else {
      using V = typename TLanes<kBpp>::V;
      using E = std::remove_cvref_t<decltype(V{}[0])>;
      if (inRun == 0xFF) {
        const V src = Load<V>(s);
        if constexpr (kKeyed) write &= ~KeyLanes<kBpp>(src, V{} + static_cast<E>(key));
        if (write == 0xFF)
          Store<V>(d, src);
        else
          write = Lanes<kBpp, false>(s, d, write, key);
      } else {
        write = Lanes<kBpp, kKeyed>(s, d, write, key);
      }
    }
    if (write == 0) continue;
    mask[g] = static_cast<uint8_t>(covered | write);
    wrote = true;
  }
  return wrote;
}

// Whether the bits of columns [x, x + n) of a row's mask are all set: up to 57 at a time
// from a word read at their first byte.
inline __attribute__((always_inline)) bool AllSet(const uint8_t* mask, int32_t x, int32_t n) {
  for (;;) {
    const int32_t k = std::min(n, 57);
    const uint64_t bits = Load<uint64_t>(mask + (x >> 3)) >> (x & 7);
    const uint64_t want = (uint64_t{1} << k) - 1;
    if ((bits & want) != want) return false;
    if ((n -= k) == 0) return true;
    x += k;
  }
}

// Calls `row(r, mask)` for the rows r of a copy of `height` rows at (x, y), `width`
// wide, that still have a pixel to write under the copy: the rows of a tile row whose
// tiles under the copy are all full are passed over with one test, each other row whose
// mask under the copy is all set with one or two. Answers whether a call wrote a pixel.
template <class RowFn>
inline __attribute__((always_inline)) bool OpenRows(TCoverage& cover, int32_t x, int32_t y,
                                                    int32_t width, int32_t height, RowFn&& row) {
  bool wrote = false;
  for (int32_t r = 0; r < height;) {
    const int32_t end = std::min(height, r + TCoverage::kTile - ((y + r - cover.Top()) & 7));
    if (!cover.TilesFull(x, y + r, x + width, y + r + 1))
      for (; r < end; ++r) {
        uint8_t* mask = cover.MaskRow(y + r);
        if (!AllSet(mask, x, width)) wrote |= row(r, mask);
      }
    r = end;
  }
  return wrote;
}

template <int32_t kBpp, bool kKeyed>
inline __attribute__((always_inline)) bool RectRows(const TCopy& c, uint32_t key, int32_t x,
                                                    int32_t y, TCoverage& cover) {
  const uint8_t* src = c.src;
  uint8_t* dst = c.dst;
  const ptrdiff_t srcPitch = c.srcPitch, dstPitch = c.dstPitch;
  const int32_t width = c.width;
  return OpenRows(cover, x, y, width, c.height,
                  [&](int32_t r, uint8_t* mask) __attribute__((always_inline)) {
                    return Run<kBpp, kKeyed>(src + r * srcPitch, dst + r * dstPitch, x, width,
                                             key, mask);
                  });
}

// A span header of a run stream (see TRunStream): first column, pixel count, mixed bit.
constexpr uint32_t kMixedSpan = 0x80000000u;

template <int32_t kBpp>
inline __attribute__((always_inline)) bool StreamRows(const TCopy& c, uint32_t key,
                                                      const TRunStream& stream, int32_t left,
                                                      int32_t top, int32_t x, int32_t y,
                                                      TCoverage& cover) {
  const int32_t right = left + c.width;
  const uint8_t* data = stream.Data.data();
  const uint32_t* rows = stream.Rows.data() + top;
  const ptrdiff_t dstPitch = c.dstPitch;
  return OpenRows(cover, x, y, c.width, c.height,
           [&](int32_t r, uint8_t* mask) __attribute__((always_inline)) {
             uint8_t* d = c.dst + r * dstPitch;
             bool wrote = false;
             for (const uint8_t *p = data + rows[r], *end = data + rows[r + 1]; p < end;) {
               const uint32_t header = Load<uint32_t>(p);
               const auto begin = static_cast<int32_t>(header & 0xFFFF);
               const auto count = static_cast<int32_t>((header >> 16) & 0x7FFF);
               const uint8_t* pixels = p + 4;
               p = pixels + ((static_cast<size_t>(count) * kBpp + 3) & ~size_t{3});
               if (begin >= right) break;
               const int32_t b = std::max(begin, left), e = std::min(begin + count, right);
               if (b >= e) continue;
               // Column b of the stream is column x + (b - left) of the destination.
               const uint8_t* from = pixels + (b - begin) * kBpp;
               uint8_t* to = d + (b - left) * kBpp;
               if (header & kMixedSpan)
                 wrote |= Run<kBpp, true>(from, to, x + (b - left), e - b, key, mask);
               else
                 wrote |= Run<kBpp, false>(from, to, x + (b - left), e - b, key, mask);
             }
             return wrote;
           });
}

// Through the opaque rows: each row's bits (those of the copy's columns) against the
// coverage's bits under it, read as one word; what is left is copied in runs, marked with
// one word and counted into the tiles it falls in by bytes.
template <int32_t kBpp, bool kWide>
inline __attribute__((always_inline)) bool OpaqueRowsCopy(const TCopy& c, const TOpaqueRows& rows,
                                                          int32_t left, int32_t top, int32_t x,
                                                          int32_t y, TCoverage& cover) {
  const uint8_t* src = c.src;
  uint8_t* dst = c.dst;
  const ptrdiff_t srcPitch = c.srcPitch, dstPitch = c.dstPitch;
  const int32_t height = c.height, shift = x & 7, col = x >> 3;
  const uint64_t columns = (uint64_t{1} << c.width) - 1;  // width <= kMaxWidth < 64
  const uint64_t* opaque = rows.Rows.data() + top;
  // Locals: the stores of pixels may alias anything, even the coverage's own fields.
  const int32_t right = x + c.width;
  uint8_t* const maskTop = cover.MaskRow(y) + col;
  const size_t maskPitch = cover.MaskPitch();
  for (int32_t r = 0, phase = (y - cover.Top()) & 7; r < height;) {
    // A tile row at a time: passed over when its tiles under the copy are full, else its
    // tiles that got pixels settled at its end.
    const int32_t end = std::min(height, r + TCoverage::kTile - phase);
    phase = 0;
    if (cover.TilesFull(x, y + r, right, y + r + 1)) {
      r = end;
      continue;
    }
    uint64_t written = 0;
    const int32_t first = r;
    for (; r < end; ++r) {
      const uint64_t bits = (opaque[r] >> left) & columns;
      if (bits == 0) continue;
      uint8_t* mask = maskTop + static_cast<size_t>(r) * maskPitch;
      const uint64_t covered = Load<uint64_t>(mask);
      uint64_t want = bits & ~(covered >> shift);
      if (want == 0) continue;
      // The bits at the columns' place in the mask (shift + width <= 63: one word).
      Store<uint64_t>(mask, covered | want << shift);
      written |= want << shift;
      const uint8_t* s = src + r * srcPitch;
      uint8_t* d = dst + r * dstPitch;
      do {
        const int32_t a = __builtin_ctzll(want);
        const int32_t n = __builtin_ctzll(~(want >> a));  // want has no bit 63: ends in a zero
        CopyBytes<kWide>(d + a * kBpp, s + a * kBpp, static_cast<size_t>(n) * kBpp);
        want &= ~(((uint64_t{1} << n) - 1) << a);
      } while (want);
    }
    if (written) cover.SettleRow(y + first, col, written);
  }
  return false;  // settled as it went
}

inline __attribute__((always_inline)) bool RectAny(const TCopy& c, bool keyed, uint32_t key,
                                                   int32_t x, int32_t y, TCoverage& cover) {
  key &= PixelMask(c.bytesPerPixel);
  return ByPixelSize(
      c.bytesPerPixel, [&](auto bpp) __attribute__((always_inline)) {
        return keyed ? RectRows<bpp(), true>(c, key, x, y, cover)
                     : RectRows<bpp(), false>(c, key, x, y, cover);
      });
}

inline __attribute__((always_inline)) bool StreamAny(const TCopy& c, uint32_t key,
                                                     const TRunStream& s, int32_t left,
                                                     int32_t top, int32_t x, int32_t y,
                                                     TCoverage& cover) {
  key &= PixelMask(c.bytesPerPixel);
  return ByPixelSize(
      c.bytesPerPixel, [&](auto bpp) __attribute__((always_inline)) {
        return StreamRows<bpp()>(c, key, s, left, top, x, y, cover);
      });
}

template <bool kWide>
inline __attribute__((always_inline)) bool RowsAny(const TCopy& c, const TOpaqueRows& rows,
                                                   int32_t left, int32_t top, int32_t x, int32_t y,
                                                   TCoverage& cover) {
  return ByPixelSize(
      c.bytesPerPixel, [&](auto bpp) __attribute__((always_inline)) {
        return OpaqueRowsCopy<bpp(), kWide>(c, rows, left, top, x, y, cover);
      });
}

bool CoverRowsBase(const TCopy& c, const TOpaqueRows& rows, int32_t left, int32_t top, int32_t x,
                   int32_t y, TCoverage& cover) {
  return RowsAny<false>(c, rows, left, top, x, y, cover);
}

bool CoverRectBase(const TCopy& c, bool keyed, uint32_t key, int32_t x, int32_t y,
                   TCoverage& cover) {
  return RectAny(c, keyed, key, x, y, cover);
}
bool CoverStreamBase(const TCopy& c, uint32_t key, const TRunStream& s, int32_t left, int32_t top,
                     int32_t x, int32_t y, TCoverage& cover) {
  return StreamAny(c, key, s, left, top, x, y, cover);
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define VD_HAVE_AVX2_PATH 1
__attribute__((target("avx2,bmi"))) bool CoverRectAvx2(const TCopy& c, bool keyed, uint32_t key,
                                                       int32_t x, int32_t y, TCoverage& cover) {
  return RectAny(c, keyed, key, x, y, cover);
}
__attribute__((target("avx2,bmi"))) bool CoverStreamAvx2(const TCopy& c, uint32_t key,
                                                         const TRunStream& s, int32_t left,
                                                         int32_t top, int32_t x, int32_t y,
                                                         TCoverage& cover) {
  return StreamAny(c, key, s, left, top, x, y, cover);
}
__attribute__((target("avx2,bmi"))) bool CoverRowsAvx2(const TCopy& c, const TOpaqueRows& rows,
                                                       int32_t left, int32_t top, int32_t x,
                                                       int32_t y, TCoverage& cover) {
  return RowsAny<true>(c, rows, left, top, x, y, cover);
}
#endif

// The reference: pixel by pixel, every one or those that differ from the key.
bool ScalarRect(const TCopy& c, bool keyed, uint32_t key, int32_t x, int32_t y, TCoverage& cover) {
  const int32_t bpp = c.bytesPerPixel;
  key &= PixelMask(bpp);
  bool wrote = false;
  for (int32_t r = 0; r < c.height; ++r) {
    uint8_t* mask = cover.MaskRow(y + r);
    const uint8_t* s = c.src + static_cast<ptrdiff_t>(r) * c.srcPitch;
    uint8_t* d = c.dst + static_cast<ptrdiff_t>(r) * c.dstPitch;
    for (int32_t i = 0; i < c.width; ++i) {
      const int32_t col = x + i;
      uint8_t& m = mask[col >> 3];
      const uint32_t v = LoadPixel(s + i * bpp, bpp);
      if ((m >> (col & 7) & 1) || (keyed && v == key)) continue;
      std::memcpy(d + i * bpp, &v, static_cast<size_t>(bpp));
      m = static_cast<uint8_t>(m | 1u << (col & 7));
      wrote = true;
    }
  }
  return wrote;
}

bool CoverStreamScalar(const TCopy& c, uint32_t key, const TRunStream&, int32_t, int32_t,
                       int32_t x, int32_t y, TCoverage& cover) {
  return ScalarRect(c, true, key, x, y, cover);
}

// The reference of the copy through opaque rows: pixel by pixel, those whose bit is set.
bool CoverRowsScalar(const TCopy& c, const TOpaqueRows& rows, int32_t left, int32_t top, int32_t x,
                     int32_t y, TCoverage& cover) {
  const int32_t bpp = c.bytesPerPixel;
  bool wrote = false;
  for (int32_t r = 0; r < c.height; ++r) {
    uint8_t* mask = cover.MaskRow(y + r);
    for (int32_t i = 0; i < c.width; ++i) {
      const int32_t col = x + i;
      uint8_t& m = mask[col >> 3];
      if ((m >> (col & 7) & 1) || !(rows.Rows[static_cast<size_t>(top + r)] >> (left + i) & 1))
        continue;
      std::memcpy(c.dst + static_cast<ptrdiff_t>(r) * c.dstPitch + i * bpp,
                  c.src + static_cast<ptrdiff_t>(r) * c.srcPitch + i * bpp,
                  static_cast<size_t>(bpp));
      m = static_cast<uint8_t>(m | 1u << (col & 7));
      wrote = true;
    }
  }
  return wrote;
}

struct TPaths {
  const char* name;
  // Each answers whether the tiles under the copy are to be settled (it wrote a pixel and
  // did not settle them itself).
  bool (*rect)(const TCopy&, bool, uint32_t, int32_t, int32_t, TCoverage&);
  bool (*stream)(const TCopy&, uint32_t, const TRunStream&, int32_t, int32_t, int32_t, int32_t,
                 TCoverage&);
  bool (*rows)(const TCopy&, const TOpaqueRows&, int32_t, int32_t, int32_t, int32_t, TCoverage&);
};

const TPaths& ChosenPaths() {
  static const TPaths paths = [] {
#ifdef VD_HAVE_AVX2_PATH
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi"))
      return TPaths{"avx2", CoverRectAvx2, CoverStreamAvx2, CoverRowsAvx2};
#endif
    return TPaths{"sse2", CoverRectBase, CoverStreamBase, CoverRowsBase};
  }();
  return paths;
}

const TPaths kScalarPaths{"scalar", ScalarRect, CoverStreamScalar, CoverRowsScalar};
const TPaths kBaselinePaths{"sse2", CoverRectBase, CoverStreamBase, CoverRowsBase};
const TPaths* active = nullptr;  // chosen on first use

inline const TPaths& Paths() {
  if (__builtin_expect(!active, 0)) active = &ChosenPaths();
  return *active;
}

}  // namespace

// After a copy that wrote: the tiles under it that it may have filled.
inline void Settle(bool wrote, const TCopy& c, int32_t x, int32_t y, TCoverage& cover) {
  if (wrote) cover.Settle(x, y, x + c.width, y + c.height);
}

void CopyUncoveredScalar(const TCopy& c, bool keyed, uint32_t key, int32_t x, int32_t y,
                         TCoverage& cover) {
  Settle(ScalarRect(c, keyed, key, x, y, cover), c, x, y, cover);
}

void CopyUncovered(const TCopy& c, int32_t x, int32_t y, TCoverage& cover) {
  Settle(Paths().rect(c, false, 0, x, y, cover), c, x, y, cover);
}

void CopyUncoveredKeyed(const TCopy& c, uint32_t key, int32_t x, int32_t y, TCoverage& cover) {
  Settle(Paths().rect(c, true, key, x, y, cover), c, x, y, cover);
}

void CopyUncoveredStream(const TCopy& c, uint32_t key, const TRunStream& stream, int32_t left,
                         int32_t top, int32_t x, int32_t y, TCoverage& cover) {
  Settle(Paths().stream(c, key, stream, left, top, x, y, cover), c, x, y, cover);
}

void CopyUncoveredRows(const TCopy& c, const TOpaqueRows& rows, int32_t left, int32_t top,
                       int32_t x, int32_t y, TCoverage& cover) {
  Settle(Paths().rows(c, rows, left, top, x, y, cover), c, x, y, cover);
}

void MakeOpaqueRows(const uint8_t* src, int32_t pitch, int32_t width, int32_t height,
                    int32_t bytesPerPixel, bool keyed, uint32_t key, TOpaqueRows& rows) {
  key &= PixelMask(bytesPerPixel);
  rows.Width = width;
  rows.Height = std::max(height, 0);
  rows.Rows.assign(static_cast<size_t>(rows.Height), 0);
  rows.Pixels = 0;
  for (int32_t y = 0; y < rows.Height; ++y) {
    const uint8_t* s = src + static_cast<ptrdiff_t>(y) * pitch;
    uint64_t bits = 0;
    for (int32_t x = 0; x < width; ++x)
      if (!keyed || LoadPixel(s + x * bytesPerPixel, bytesPerPixel) != key) bits |= uint64_t{1} << x;
    rows.Rows[static_cast<size_t>(y)] = bits;
    rows.Pixels += __builtin_popcountll(bits);
  }
}

void ForceCoverPath(TBlitPath path) {
  active = path == TBlitPath::Scalar     ? &kScalarPaths
           : path == TBlitPath::Baseline ? &kBaselinePaths
                                         : &ChosenPaths();
}

const char* ActiveCoverPath() {
  return Paths().name;
}

}  // namespace vd::blit
