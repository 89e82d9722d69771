// The copies of front-to-back drawing: each writes only where its coverage says nothing
// is yet. Rows go in chunks of eight pixels, whose eight mask bytes are one 64-bit word:
// a chunk written already costs that word's test, one with nothing written yet and no key
// pixel a plain store, the rest a select. Built for the x86-64 baseline (SSE2) and for
// AVX2, picked once by the processor's features.
#include "valdrune/graphics/BlitCover.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <type_traits>

// Eight 4-byte pixels make a 32-byte vector, which GCC warns would pass differently with
// and without AVX; these helpers are always inlined, so nothing passes one.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace vd::blit {

void TCoverage::Reset(int32_t width, int32_t top, int32_t bottom) {
  const bool none = width <= 0 || bottom <= top;
  width_ = none ? 0 : width;
  top_ = top;
  bottom_ = none ? top : bottom;
  const auto rows = static_cast<size_t>(bottom_ - top_);
  pitch_ = (static_cast<size_t>(width_) + 7) & ~size_t{7};
  tileCols_ = pitch_ / kTile;
  words_ = (tileCols_ + 63) / 64;
  const size_t tileRows = (rows + kTile - 1) / kTile;
  mask_.assign(pitch_ * rows, 0);
  counts_.assign(tileCols_ * tileRows, 0);
  bits_.assign(words_ * tileRows, 0);
  full_ = 0;
  tiles_ = static_cast<int32_t>(tileCols_ * tileRows);
  if (tiles_ == 0) return;
  // Tiles cut by the right or the bottom edge: the pixels they lack count as written.
  const auto lastCols = static_cast<uint32_t>(width_ - static_cast<int32_t>(tileCols_ - 1) * kTile);
  const auto lastRows = static_cast<uint32_t>(rows - (tileRows - 1) * kTile);
  for (size_t r = 0; r < tileRows; ++r)
    for (size_t c = 0; c < tileCols_; ++c) {
      const uint32_t w = c + 1 == tileCols_ ? lastCols : kTile;
      const uint32_t h = r + 1 == tileRows ? lastRows : kTile;
      if (w * h < kTile * kTile) counts_[r * tileCols_ + c] = static_cast<uint8_t>(64 - w * h);
    }
}

namespace {

inline uint32_t LoadPixel(const uint8_t* p, int32_t bpp) {
  uint32_t v = 0;
  std::memcpy(&v, p, static_cast<size_t>(bpp));  // little-endian, as the surfaces are
  return v;
}

inline uint32_t PixelMask(int32_t bpp) {
  return bpp >= 4 ? 0xFFFFFFFFu : (1u << (8 * bpp)) - 1u;
}

template <class T>
inline __attribute__((always_inline)) T Load(const uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
template <class T>
inline __attribute__((always_inline)) void Store(uint8_t* p, T v) {
  std::memcpy(p, &v, sizeof v);
}

// How many of the eight bytes of `v` (each 0 or 0xFF) are set.
inline __attribute__((always_inline)) uint32_t BytesSet(uint64_t v) {
  return static_cast<uint32_t>(((v & 0x0101010101010101u) * 0x0101010101010101u) >> 56);
}

// Counts the pixels a chunk wrote (`wrote`: a byte per pixel) in the tiles under columns
// x .. x + 7: the chunk's lanes fall into one tile or two.
inline __attribute__((always_inline)) void CountWritten(const TCoverage::TRow& row, int32_t x,
                                                        uint64_t wrote) {
  const int32_t shift = (x & 7) * 8, col = x >> 3;
  row.Add(col, BytesSet(wrote << shift));
  if (shift) row.Add(col + 1, BytesSet(wrote >> (64 - shift)));
}

// Eight pixels of kBpp bytes as one vector, and the eight mask bytes as another.
template <int32_t kBpp>
struct TLanes;
typedef int8_t TMask8 __attribute__((vector_size(8)));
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

// One chunk of eight pixels at column x: the source's pixels, those that differ from the
// key when kKeyed, written where the mask is clear.
template <int32_t kBpp, bool kKeyed>
inline __attribute__((always_inline)) void Chunk(const uint8_t* s, uint8_t* d, uint8_t* m,
                                                 int32_t x, typename TLanes<kBpp>::V key,
                                                 const TCoverage::TRow& row) {
  using V = typename TLanes<kBpp>::V;
  const uint64_t covered = Load<uint64_t>(m);
  if (covered == ~uint64_t{0}) return;
  const V src = Load<V>(s);
  uint64_t opaque = ~uint64_t{0};
  if constexpr (kKeyed) {
    const TMask8 isKey = __builtin_convertvector(src == key, TMask8);
    uint64_t k;
    std::memcpy(&k, &isKey, 8);
    opaque = ~k;
  }
  const uint64_t write = opaque & ~covered;
  if (write == 0) return;
  if (write == ~uint64_t{0}) {
    Store<V>(d, src);
  } else {
    TMask8 w8;
    std::memcpy(&w8, &write, 8);
    const V w = __builtin_convertvector(w8, V);
    Store<V>(d, (src & w) | (Load<V>(d) & ~w));
  }
  Store<uint64_t>(m, covered | write);
  CountWritten(row, x, write);
}

// `n` pixels of a row, pixel by pixel (short runs, and 3-byte pixels, which have no word).
template <int32_t kBpp, bool kKeyed>
inline void PixelRun(const uint8_t* s, uint8_t* d, uint8_t* m, int32_t x, int32_t n, uint32_t key,
                     const TCoverage::TRow& row) {
  for (int32_t i = 0; i < n; ++i) {
    // Eight pixels written already are passed over with one test.
    if (i + 8 <= n && Load<uint64_t>(m + i) == ~uint64_t{0}) {
      i += 7;
      continue;
    }
    if (m[i]) continue;
    const uint32_t v = LoadPixel(s + i * kBpp, kBpp);
    if (kKeyed && v == key) continue;
    std::memcpy(d + i * kBpp, &v, kBpp);
    m[i] = 0xFF;
    row.Add((x + i) >> 3, 1);
  }
}

// `n` pixels of a row from column x: whole chunks, then a last chunk ending at the row's
// end that overlaps the one before (what the first one wrote is marked, so the overlap
// writes nothing twice).
template <int32_t kBpp, bool kKeyed>
inline __attribute__((always_inline)) void Run(const uint8_t* s, uint8_t* d, uint8_t* m, int32_t x,
                                               int32_t n, uint32_t key,
                                               const TCoverage::TRow& row) {
  if constexpr (kBpp == 3) {
    PixelRun<3, kKeyed>(s, d, m, x, n, key, row);
  } else {
    if (n < 8) return PixelRun<kBpp, kKeyed>(s, d, m, x, n, key, row);
    using V = typename TLanes<kBpp>::V;
    using E = decltype(V{}[0]);
    const V k = V{} + static_cast<std::remove_cvref_t<E>>(key);
    for (int32_t i = 0;;) {
      Chunk<kBpp, kKeyed>(s + i * kBpp, d + i * kBpp, m + i, x + i, k, row);
      if (i + 8 == n) break;
      i = std::min(i + 8, n - 8);
    }
  }
}

template <int32_t kBpp, bool kKeyed>
inline __attribute__((always_inline)) void RectRows(const TCopy& c, uint32_t key, int32_t x,
                                                    int32_t y, TCoverage& cover) {
  const uint8_t* src = c.src;
  uint8_t* dst = c.dst;
  const ptrdiff_t srcPitch = c.srcPitch, dstPitch = c.dstPitch;
  for (int32_t r = 0; r < c.height; ++r) {
    const TCoverage::TRow row = cover.Row(y + r);
    Run<kBpp, kKeyed>(src + r * srcPitch, dst + r * dstPitch, row.mask + x, x, c.width, key, row);
  }
}

// A span header of a run stream (see TRunStream): first column, pixel count, mixed bit.
constexpr uint32_t kMixedSpan = 0x80000000u;

template <int32_t kBpp>
inline __attribute__((always_inline)) void StreamRows(const TCopy& c, uint32_t key,
                                                      const TRunStream& stream, int32_t left,
                                                      int32_t top, int32_t x, int32_t y,
                                                      TCoverage& cover) {
  const int32_t right = left + c.width;
  const uint8_t* data = stream.Data.data();
  const uint32_t* rows = stream.Rows.data() + top;
  const ptrdiff_t dstPitch = c.dstPitch;
  for (int32_t r = 0; r < c.height; ++r) {
    const TCoverage::TRow row = cover.Row(y + r);
    uint8_t* d = c.dst + r * dstPitch;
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
      const int32_t at = x + (b - left);
      const uint8_t* from = pixels + (b - begin) * kBpp;
      uint8_t* to = d + (b - left) * kBpp;
      if (header & kMixedSpan)
        Run<kBpp, true>(from, to, row.mask + at, at, e - b, key, row);
      else
        Run<kBpp, false>(from, to, row.mask + at, at, e - b, key, row);
    }
  }
}

// The one dispatch by pixel size, each size a loop of its own.
template <class Rows>
inline __attribute__((always_inline)) void ByPixelSize(int32_t bytesPerPixel, Rows&& rows) {
  switch (bytesPerPixel) {
    case 1:
      return rows(std::integral_constant<int32_t, 1>{});
    case 2:
      return rows(std::integral_constant<int32_t, 2>{});
    case 3:
      return rows(std::integral_constant<int32_t, 3>{});
    default:
      return rows(std::integral_constant<int32_t, 4>{});
  }
}

inline __attribute__((always_inline)) void RectAny(const TCopy& c, bool keyed, uint32_t key,
                                                   int32_t x, int32_t y, TCoverage& cover) {
  key &= PixelMask(c.bytesPerPixel);
  ByPixelSize(
      c.bytesPerPixel, [&](auto bpp) __attribute__((always_inline)) {
        if (keyed)
          RectRows<bpp(), true>(c, key, x, y, cover);
        else
          RectRows<bpp(), false>(c, key, x, y, cover);
      });
}

inline __attribute__((always_inline)) void StreamAny(const TCopy& c, uint32_t key,
                                                     const TRunStream& s, int32_t left,
                                                     int32_t top, int32_t x, int32_t y,
                                                     TCoverage& cover) {
  key &= PixelMask(c.bytesPerPixel);
  ByPixelSize(
      c.bytesPerPixel, [&](auto bpp) __attribute__((always_inline)) {
        StreamRows<bpp()>(c, key, s, left, top, x, y, cover);
      });
}

void RectBase(const TCopy& c, bool keyed, uint32_t key, int32_t x, int32_t y, TCoverage& cover) {
  RectAny(c, keyed, key, x, y, cover);
}
void StreamBase(const TCopy& c, uint32_t key, const TRunStream& s, int32_t left, int32_t top,
                int32_t x, int32_t y, TCoverage& cover) {
  StreamAny(c, key, s, left, top, x, y, cover);
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define VD_HAVE_AVX2_PATH 1
__attribute__((target("avx2"))) void RectAvx2(const TCopy& c, bool keyed, uint32_t key, int32_t x,
                                              int32_t y, TCoverage& cover) {
  RectAny(c, keyed, key, x, y, cover);
}
__attribute__((target("avx2"))) void StreamAvx2(const TCopy& c, uint32_t key, const TRunStream& s,
                                                int32_t left, int32_t top, int32_t x, int32_t y,
                                                TCoverage& cover) {
  StreamAny(c, key, s, left, top, x, y, cover);
}
#endif

void StreamScalar(const TCopy& c, uint32_t key, const TRunStream&, int32_t, int32_t, int32_t x,
                  int32_t y, TCoverage& cover) {
  CopyUncoveredScalar(c, true, key, x, y, cover);
}

struct TPaths {
  const char* name;
  void (*rect)(const TCopy&, bool, uint32_t, int32_t, int32_t, TCoverage&);
  void (*stream)(const TCopy&, uint32_t, const TRunStream&, int32_t, int32_t, int32_t, int32_t,
                 TCoverage&);
};

const TPaths& ChosenPaths() {
  static const TPaths paths = [] {
#ifdef VD_HAVE_AVX2_PATH
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2")) return TPaths{"avx2", RectAvx2, StreamAvx2};
#endif
    return TPaths{"sse2", RectBase, StreamBase};
  }();
  return paths;
}

const TPaths kScalarPaths{"scalar", CopyUncoveredScalar, StreamScalar};
const TPaths kBaselinePaths{"sse2", RectBase, StreamBase};
const TPaths* active = nullptr;  // chosen on first use

inline const TPaths& Paths() {
  if (__builtin_expect(!active, 0)) active = &ChosenPaths();
  return *active;
}

}  // namespace

void CopyUncoveredScalar(const TCopy& c, bool keyed, uint32_t key, int32_t x, int32_t y,
                         TCoverage& cover) {
  const int32_t bpp = c.bytesPerPixel;
  key &= PixelMask(bpp);
  for (int32_t r = 0; r < c.height; ++r) {
    const TCoverage::TRow row = cover.Row(y + r);
    const uint8_t* s = c.src + static_cast<ptrdiff_t>(r) * c.srcPitch;
    uint8_t* d = c.dst + static_cast<ptrdiff_t>(r) * c.dstPitch;
    for (int32_t i = 0; i < c.width; ++i) {
      uint8_t& m = row.mask[x + i];
      const uint32_t v = LoadPixel(s + i * bpp, bpp);
      if (m || (keyed && v == key)) continue;
      std::memcpy(d + i * bpp, &v, static_cast<size_t>(bpp));
      m = 0xFF;
      row.Add((x + i) >> 3, 1);
    }
  }
}

void CopyUncovered(const TCopy& c, int32_t x, int32_t y, TCoverage& cover) {
  Paths().rect(c, false, 0, x, y, cover);
}

void CopyUncoveredKeyed(const TCopy& c, uint32_t key, int32_t x, int32_t y, TCoverage& cover) {
  Paths().rect(c, true, key, x, y, cover);
}

void CopyUncoveredStream(const TCopy& c, uint32_t key, const TRunStream& stream, int32_t left,
                         int32_t top, int32_t x, int32_t y, TCoverage& cover) {
  Paths().stream(c, key, stream, left, top, x, y, cover);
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
