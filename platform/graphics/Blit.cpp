#include "valdrune/graphics/Blit.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <type_traits>

#include "PixelBytes.h"

namespace vd::blit {

using namespace pixel_bytes;

void CopyOpaqueScalar(const TCopy& c) {
  const size_t rowBytes = static_cast<size_t>(c.width) * static_cast<size_t>(c.bytesPerPixel);
  const uint8_t* src = c.src;
  uint8_t* dst = c.dst;
  const ptrdiff_t srcPitch = c.srcPitch, dstPitch = c.dstPitch;
  for (int32_t y = 0, h = c.height; y < h; ++y)
    std::memcpy(dst + y * dstPitch, src + y * srcPitch, rowBytes);
}

void CopyOpaqueTilesScalar(const TCopy& c, const TTiling& t) {
  const ptrdiff_t bpp = c.bytesPerPixel;
  for (int32_t y = 0; y < c.height; ++y) {
    const int32_t r = t.TileRows > 0 ? (t.FirstRow + y) % t.TileRows : y;
    const uint8_t* s = c.src + static_cast<ptrdiff_t>(r) * c.srcPitch;
    uint8_t* d = c.dst + static_cast<ptrdiff_t>(y) * c.dstPitch;
    const auto put = [&](int32_t from, int32_t columns) {
      CopyOpaqueScalar(TCopy{s + from * bpp, 0, d, 0, columns, 1, c.bytesPerPixel});
      d += columns * bpp;
    };
    if (t.Head > 0) put(c.width - t.Head, t.Head);
    for (int32_t i = 0; i < t.Count; ++i) put(0, c.width);
    if (t.Tail > 0) put(0, t.Tail);
  }
}

void CopyKeyedScalar(const TCopy& c, uint32_t key) {
  const int32_t bpp = c.bytesPerPixel;
  key &= PixelMask(bpp);
  for (int32_t y = 0; y < c.height; ++y) {
    const uint8_t* s = c.src + static_cast<ptrdiff_t>(y) * c.srcPitch;
    uint8_t* d = c.dst + static_cast<ptrdiff_t>(y) * c.dstPitch;
    for (int32_t x = 0; x < c.width; ++x, s += bpp, d += bpp) {
      const uint32_t v = LoadPixel(s, bpp);
      if (v != key) StorePixel(d, bpp, v);
    }
  }
}

void FindRuns(const uint8_t* src, int32_t pitch, int32_t width, int32_t height,
              int32_t bytesPerPixel, uint32_t key, TRunTable& table) {
  // Below this many bytes per run (with the gap after it), copying run by run loses to
  // the per-pixel select over the row. The select reads the destination, and a sprite's
  // rows often start on lines not in the cache, where that read waits and plain stores do
  // not: rows of a few short runs (a sprite's ears) go run by run.
  constexpr int32_t kMixedBytes = 12;
  key &= PixelMask(bytesPerPixel);
  table.Rows.assign(1, 0);
  table.Runs.clear();
  table.Mixed.assign(static_cast<size_t>(std::max(height, 0)), 0);
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* s = src + static_cast<ptrdiff_t>(y) * pitch;
    const size_t first = table.Runs.size();
    for (int32_t x = 0; x < width;) {
      while (x < width && LoadPixel(s + x * bytesPerPixel, bytesPerPixel) == key) ++x;
      if (x == width) break;
      const int32_t begin = x;
      while (x < width && LoadPixel(s + x * bytesPerPixel, bytesPerPixel) != key) ++x;
      table.Runs.push_back(TRun{begin, x});
    }
    const size_t count = table.Runs.size() - first;
    if (count > 1) {
      const int32_t extent = table.Runs.back().End - table.Runs[first].Begin;
      if (static_cast<int64_t>(extent) * bytesPerPixel <
          static_cast<int64_t>(count) * kMixedBytes) {
        table.Runs[first].End = table.Runs.back().End;
        table.Runs.resize(first + 1);
        table.Mixed[static_cast<size_t>(y)] = 1;
      }
    }
    table.Rows.push_back(static_cast<uint32_t>(table.Runs.size()));
  }
}

namespace {

constexpr uint32_t kMixedSpan = 0x80000000u;  // a span header's bit for per-pixel stretches

// Pixel bytes of a span as the stream holds them: padded so that headers stay aligned.
inline size_t PaddedBytes(size_t bytes) {
  return (bytes + 3) & ~size_t{3};
}

}  // namespace

void MakeRunStream(const uint8_t* src, int32_t pitch, int32_t width, int32_t height,
                   int32_t bytesPerPixel, uint32_t key, TRunStream& stream) {
  // The runs first, then one pass that packs them with their pixels.
  TRunTable table;
  FindRuns(src, pitch, width, height, bytesPerPixel, key, table);
  const auto bpp = static_cast<size_t>(bytesPerPixel);
  size_t bytes = 0;
  for (const TRun& r : table.Runs) bytes += 4 + PaddedBytes((r.End - r.Begin) * bpp);
  stream.Width = width;
  stream.Height = std::max(height, 0);
  stream.BytesPerPixel = bytesPerPixel;
  stream.Opaque = width > 0 && stream.Height > 0 &&
                  table.Runs.size() == static_cast<size_t>(stream.Height) &&
                  std::all_of(table.Runs.begin(), table.Runs.end(),
                              [&](const TRun& r) { return r.Begin == 0 && r.End == width; });
  stream.Rows.assign(1, 0);
  stream.Rows.reserve(static_cast<size_t>(stream.Height) + 1);
  stream.Data.assign(bytes, 0);
  uint8_t* out = stream.Data.data();
  for (int32_t y = 0; y < stream.Height; ++y) {
    const uint8_t* s = src + static_cast<ptrdiff_t>(y) * pitch;
    for (uint32_t i = table.Rows[y]; i < table.Rows[y + 1]; ++i) {
      const TRun r = table.Runs[i];
      const auto count = static_cast<uint32_t>(r.End - r.Begin);
      const uint32_t header = static_cast<uint32_t>(r.Begin) | count << 16 |
                              (table.Mixed[static_cast<size_t>(y)] ? kMixedSpan : 0);
      std::memcpy(out, &header, 4);
      std::memcpy(out + 4, s + r.Begin * bpp, count * bpp);
      out += 4 + PaddedBytes(count * bpp);
    }
    stream.Rows.push_back(static_cast<uint32_t>(out - stream.Data.data()));
  }
}

void FillRectScalar(uint8_t* dst, int32_t pitch, int32_t width, int32_t height,
                    int32_t bytesPerPixel, uint32_t pixel) {
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* d = dst + static_cast<ptrdiff_t>(y) * pitch;
    for (int32_t x = 0; x < width; ++x, d += bytesPerPixel) StorePixel(d, bytesPerPixel, pixel);
  }
}

// ---------------------------------------------------------------------------------------
// The fast forms: the same loops, written so the compiler turns them into vector code.
// Rows go in fixed chunks of 32 bytes (an inner loop of a known length, which the compiler
// vectorises even at its cheapest setting), then a half chunk and a branch-free tail. The
// keyed copy is built twice, for the x86-64 baseline (SSE2) and for AVX2, picked once by
// the processor's features.

namespace {

// Chunks of 32 bytes, and half chunks of 16 for what is left.
template <class P>
constexpr int32_t kChunk = 32 / static_cast<int32_t>(sizeof(P));
template <class P>
constexpr int32_t kHalf = kChunk<P> / 2;

// `n` pixels of a row; the pointers are parameters so that their restrict qualifiers hold.
template <class P, int32_t n>
inline __attribute__((always_inline)) void KeyedPixels(const uint8_t* __restrict s,
                                                       uint8_t* __restrict d, P key) {
  for (int32_t i = 0; i < n; ++i) {
    const P v = Load<P>(s + i * sizeof(P)), old = Load<P>(d + i * sizeof(P));
    Store<P>(d + i * sizeof(P), v == key ? old : v);
  }
}

// One row of `width` pixels: whole chunks, then a last chunk (or half or quarter chunk)
// that ends at the row's end and overlaps the one before. Selecting a pixel twice gives
// what selecting it once gave (the destination already holds the source's opaque pixels),
// so the overlap costs no pixel loop; only rows shorter than a quarter chunk take one.
template <class P>
inline __attribute__((always_inline)) void KeyedRow(const uint8_t* s, uint8_t* d, int32_t width,
                                                    P key) {
  constexpr int32_t kSize = sizeof(P);
  constexpr int32_t kQuarter = kHalf<P> / 2;
  int32_t x = 0;
  if (width >= kChunk<P>) {
    for (; x + kChunk<P> <= width; x += kChunk<P>)
      KeyedPixels<P, kChunk<P>>(s + x * kSize, d + x * kSize, key);
    if (x < width) {
      x = width - kChunk<P>;
      KeyedPixels<P, kChunk<P>>(s + x * kSize, d + x * kSize, key);
    }
    return;
  }
  if (width >= kHalf<P>) {
    KeyedPixels<P, kHalf<P>>(s, d, key);
    x = width - kHalf<P>;
    KeyedPixels<P, kHalf<P>>(s + x * kSize, d + x * kSize, key);
    return;
  }
  if constexpr (kQuarter >= 2) {
    if (width >= kQuarter) {
      KeyedPixels<P, kQuarter>(s, d, key);
      x = width - kQuarter;
      KeyedPixels<P, kQuarter>(s + x * kSize, d + x * kSize, key);
      return;
    }
  }
  for (; x < width; ++x) {
    const P v = Load<P>(s + x * kSize), old = Load<P>(d + x * kSize);
    Store<P>(d + x * kSize, v == key ? old : v);
  }
}

template <class P>
inline __attribute__((always_inline)) void KeyedRows(const TCopy& c, uint32_t key) {
  // Locals: stores of pixels may alias anything, even `c`, whose fields would be read again.
  const uint8_t* src = c.src;
  uint8_t* dst = c.dst;
  const ptrdiff_t srcPitch = c.srcPitch, dstPitch = c.dstPitch;
  const int32_t width = c.width, height = c.height;
  const P k = static_cast<P>(key);
  for (int32_t y = 0; y < height; ++y)
    KeyedRow<P>(src + y * srcPitch, dst + y * dstPitch, width, k);
}

template <class P>
inline __attribute__((always_inline)) void FillRow(uint8_t* __restrict d, int32_t width, P v) {
  constexpr int32_t kSize = sizeof(P);
  int32_t x = 0;
  for (; x + kChunk<P> <= width; x += kChunk<P>)
    for (int32_t i = 0; i < kChunk<P>; ++i) Store<P>(d + (x + i) * kSize, v);
  for (; x < width; ++x) Store<P>(d + x * kSize, v);
}

template <class P>
inline __attribute__((always_inline)) void FillRows(uint8_t* dst, int32_t pitch, int32_t width,
                                                    int32_t height, uint32_t pixel) {
  for (int32_t y = 0; y < height; ++y)
    FillRow<P>(dst + static_cast<ptrdiff_t>(y) * pitch, width, static_cast<P>(pixel));
}

inline __attribute__((always_inline)) void OpaqueRows(const TCopy& c) {
  const size_t rowBytes = static_cast<size_t>(c.width) * static_cast<size_t>(c.bytesPerPixel);
  if (rowBytes > 256) return CopyOpaqueScalar(c);  // long rows: memcpy is as good
  // Locals: the stores may alias anything, even `c`, whose fields would be read again.
  const uint8_t* src = c.src;
  uint8_t* dst = c.dst;
  const ptrdiff_t srcPitch = c.srcPitch, dstPitch = c.dstPitch;
  for (int32_t y = 0, h = c.height; y < h; ++y)
    CopyBytes(dst + y * dstPitch, src + y * srcPitch, rowBytes);
}

// Rows of equal tiles (see CopyOpaqueTiles). Each tile row is loaded once into registers
// (up to four blocks of 16 bytes, or of 32 with kWide, the last ones overlapping the ones
// before) and stored at every whole tile, which keeps the loop to its stores, as a
// programmer filling a row with one constant-size copy after another gets it; the
// destination is written in the order it lies, the cut tiles at either end with the rest.
template <bool kWide>
inline __attribute__((always_inline)) void OpaqueTileRows(const TCopy& c, const TTiling& t) {
  constexpr size_t kBlock = kWide ? 32 : 16;
  typedef uint8_t TBlock __attribute__((vector_size(kBlock), aligned(1), may_alias));
  const auto bpp = static_cast<size_t>(c.bytesPerPixel);
  const size_t n = static_cast<size_t>(c.width) * bpp;
  // Locals: the stores may alias anything, even `c` and `t`.
  const uint8_t* const tile = c.src;
  uint8_t* d = c.dst;
  const ptrdiff_t srcPitch = c.srcPitch, dstPitch = c.dstPitch;
  const int32_t height = c.height, tileRows = t.TileRows, firstRow = t.FirstRow;
  const size_t head = static_cast<size_t>(std::max(t.Head, 0)) * bpp;
  const size_t span = n * static_cast<size_t>(std::max(t.Count, 0));
  const size_t tail = static_cast<size_t>(std::max(t.Tail, 0)) * bpp;
  // Block loads and stores at any address (the type is unaligned and may alias).
#define VD_AT(p) (*reinterpret_cast<const TBlock*>(p))
#define VD_PUT(p) (*reinterpret_cast<TBlock*>(p))
  // A cut tile's columns: whole blocks, then one that ends with them.
  const auto part = [&](uint8_t * to, const uint8_t* from, size_t bytes)
      __attribute__((always_inline)) {
    if (bytes < kBlock) return CopyBytes<kWide>(to, from, bytes);
    size_t i = 0;
    for (; i + kBlock <= bytes; i += kBlock) VD_PUT(to + i) = VD_AT(from + i);
    if (i < bytes) VD_PUT(to + bytes - kBlock) = VD_AT(from + bytes - kBlock);
  };
  // Every destination row with its tile row (the next one down, back to the first after the
  // last when tiles are stacked): the cut tiles around `whole`, which stores the rest.
  const auto rows = [&](auto&& whole) __attribute__((always_inline)) {
    const uint8_t* s = tile + static_cast<ptrdiff_t>(firstRow) * srcPitch;
    for (int32_t y = 0, r = firstRow; y < height; ++y, d += dstPitch) {
      if (head) part(d, s + n - head, head);
      whole(s, d + head);
      if (tail) part(d + head + span, s, tail);
      if (++r == tileRows)
        r = 0, s = tile;
      else
        s += srcPitch;
    }
  };
  if (n > 2 * kBlock && n <= 4 * kBlock) {
    rows([&](const uint8_t* s, uint8_t* d) __attribute__((always_inline)) {
      const TBlock a = VD_AT(s), b = VD_AT(s + kBlock), e = VD_AT(s + n - 2 * kBlock),
                   f = VD_AT(s + n - kBlock);
      for (uint8_t *p = d, *end = d + span; p != end; p += n) {
        VD_PUT(p) = a;
        VD_PUT(p + kBlock) = b;
        uint8_t* q = p + n - 2 * kBlock;
        VD_PUT(q) = e;
        VD_PUT(q + kBlock) = f;
      }
    });
  } else if (n >= kBlock && n <= 2 * kBlock) {
    rows([&](const uint8_t* s, uint8_t* d) __attribute__((always_inline)) {
      const TBlock a = VD_AT(s), f = VD_AT(s + n - kBlock);
      for (uint8_t *p = d, *end = d + span; p != end; p += n) {
        VD_PUT(p) = a;
        VD_PUT(p + n - kBlock) = f;
      }
    });
  } else {
    rows([&](const uint8_t* s, uint8_t* d) __attribute__((always_inline)) {
      for (uint8_t *p = d, *end = d + span; p != end; p += n) CopyBytes<kWide>(p, s, n);
    });
  }
#undef VD_AT
#undef VD_PUT
}

// The word that holds a pixel of `kBpp` bytes; 3-byte pixels have none and take the
// scalar loops.
template <int32_t kBpp>
using TPixelWord =
    std::conditional_t<kBpp == 1, uint8_t, std::conditional_t<kBpp == 2, uint16_t, uint32_t>>;

// One mixed row's stretch: pixel by pixel against the key, as a keyed copy does.
inline __attribute__((always_inline)) void KeyedStretch(const uint8_t* s, uint8_t* d, int32_t width,
                                                        int32_t bpp, uint32_t key) {
  ByPixelSize(
      bpp, [&](auto n) __attribute__((always_inline)) {
        if constexpr (n() == 3)
          CopyKeyedScalar(TCopy{s, 0, d, 0, width, 1, 3}, key);
        else
          KeyedRow<TPixelWord<n()>>(s, d, width, static_cast<TPixelWord<n()>>(key));
      });
}

// A span of a run stream: a 4-byte header (first column in bits 0-15, pixel count in bits
// 16-30, kMixedSpan for a stretch compared pixel by pixel), then its pixels, padded.
struct TSpan {
  int32_t begin, count;
  bool mixed;
  const uint8_t* pixels;
};
inline __attribute__((always_inline)) TSpan DecodeSpan(const uint8_t* p) {
  const uint32_t header = Load<uint32_t>(p);
  return TSpan{static_cast<int32_t>(header & 0xFFFF), static_cast<int32_t>((header >> 16) & 0x7FFF),
               (header & kMixedSpan) != 0, p + 4};
}

template <int32_t kBpp, bool kWide>
inline __attribute__((always_inline)) void RunRows(const TCopy& c, uint32_t key,
                                                   const TRunTable& table, int32_t left,
                                                   int32_t top) {
  // Locals: the stores may alias anything, even `c` and the table.
  const uint8_t* src = c.src;
  uint8_t* dst = c.dst;
  const ptrdiff_t srcPitch = c.srcPitch, dstPitch = c.dstPitch;
  const int32_t right = left + c.width, height = c.height;
  const uint32_t* rows = table.Rows.data() + top;
  const TRun* runs = table.Runs.data();
  const uint8_t* mixed = table.Mixed.data() + top;
  // Pointers at column 0 of the table, so that runs address them directly.
  src -= static_cast<ptrdiff_t>(left) * kBpp;
  dst -= static_cast<ptrdiff_t>(left) * kBpp;
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* s = src + y * srcPitch;
    uint8_t* d = dst + y * dstPitch;
    const TRun* run = runs + rows[y];
    const TRun* end = runs + rows[y + 1];
    if (mixed[y]) {
      const int32_t b = std::max(run->Begin, left), e = std::min(run->End, right);
      if (b < e) KeyedStretch(s + b * kBpp, d + b * kBpp, e - b, kBpp, key);
      continue;
    }
    for (; run != end && run->End <= left; ++run) {
    }
    for (; run != end && run->Begin < right; ++run) {
      const int32_t b = std::max(run->Begin, left), e = std::min(run->End, right);
      CopyBytes<kWide>(d + b * kBpp, s + b * kBpp, static_cast<size_t>(e - b) * kBpp);
    }
  }
}

// The copy of a whole stream: each span's pixels go where its header says, with no
// clipping to test.
template <int32_t kBpp, bool kWide>
inline __attribute__((always_inline)) void StreamWhole(const TCopy& c, uint32_t key,
                                                       const TRunStream& stream) {
  // Locals: the stores may alias anything, even `c` and the stream.
  uint8_t* dst = c.dst;
  const ptrdiff_t dstPitch = c.dstPitch;
  const int32_t height = c.height;
  const uint8_t* data = stream.Data.data();
  const uint32_t* rows = stream.Rows.data();
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* d = dst + y * dstPitch;
    // Each row from its own offset, not from where the row before ended: the rows do not
    // wait on one another's headers.
    for (const uint8_t *p = data + rows[y], *end = data + rows[y + 1]; p < end;) {
      const TSpan span = DecodeSpan(p);
      const size_t bytes = static_cast<size_t>(span.count) * kBpp;
      if (span.mixed)
        KeyedStretch(span.pixels, d + span.begin * kBpp, span.count, kBpp, key);
      else
        CopyBytes<kWide>(d + span.begin * kBpp, span.pixels, bytes);
      p = span.pixels + PaddedBytes(bytes);
    }
  }
}

// A clipped copy: the rows from `top`, and of each span the columns in [left, left + width).
template <int32_t kBpp, bool kWide>
inline __attribute__((always_inline)) void StreamClipped(const TCopy& c, uint32_t key,
                                                         const TRunStream& stream, int32_t left,
                                                         int32_t top) {
  // Locals: the stores may alias anything, even `c` and the stream.
  uint8_t* dst = c.dst - static_cast<ptrdiff_t>(left) * kBpp;  // at the stream's column 0
  const ptrdiff_t dstPitch = c.dstPitch;
  const int32_t right = left + c.width, height = c.height;
  const uint8_t* data = stream.Data.data();
  const uint32_t* rows = stream.Rows.data() + top;
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* d = dst + y * dstPitch;
    for (const uint8_t *p = data + rows[y], *end = data + rows[y + 1]; p < end;) {
      const TSpan span = DecodeSpan(p);
      p = span.pixels + PaddedBytes(static_cast<size_t>(span.count) * kBpp);
      if (span.begin >= right) break;
      const int32_t b = std::max(span.begin, left), e = std::min(span.begin + span.count, right);
      if (b >= e) continue;
      const uint8_t* from = span.pixels + (b - span.begin) * kBpp;
      if (span.mixed)
        KeyedStretch(from, d + b * kBpp, e - b, kBpp, key);
      else
        CopyBytes<kWide>(d + b * kBpp, from, static_cast<size_t>(e - b) * kBpp);
    }
  }
}

template <int32_t kBpp, bool kWide>
inline __attribute__((always_inline)) void StreamRows(const TCopy& c, uint32_t key,
                                                      const TRunStream& stream, int32_t left,
                                                      int32_t top) {
  if (left == 0 && top == 0 && c.width == stream.Width && c.height == stream.Height)
    StreamWhole<kBpp, kWide>(c, key, stream);
  else
    StreamClipped<kBpp, kWide>(c, key, stream, left, top);
}

template <bool kWide>
inline __attribute__((always_inline)) void StreamAny(const TCopy& c, uint32_t key,
                                                     const TRunStream& stream, int32_t left,
                                                     int32_t top) {
  ByPixelSize(
      c.bytesPerPixel, [&](auto bpp) __attribute__((always_inline)) {
        StreamRows<bpp(), kWide>(c, key, stream, left, top);
      });
}

template <bool kWide>
inline __attribute__((always_inline)) void RunsAny(const TCopy& c, uint32_t key,
                                                   const TRunTable& table, int32_t left,
                                                   int32_t top) {
  ByPixelSize(
      c.bytesPerPixel, [&](auto bpp) __attribute__((always_inline)) {
        RunRows<bpp(), kWide>(c, key, table, left, top);
      });
}

inline __attribute__((always_inline)) void KeyedAny(const TCopy& c, uint32_t key) {
  ByPixelSize(
      c.bytesPerPixel, [&](auto n) __attribute__((always_inline)) {
        if constexpr (n() == 3)
          CopyKeyedScalar(c, key);
        else
          KeyedRows<TPixelWord<n()>>(c, key);
      });
}

inline __attribute__((always_inline)) void FillAny(uint8_t* dst, int32_t pitch, int32_t width,
                                                   int32_t height, int32_t bpp, uint32_t pixel) {
  ByPixelSize(
      bpp, [&](auto n) __attribute__((always_inline)) {
        if constexpr (n() == 3)
          FillRectScalar(dst, pitch, width, height, 3, pixel);
        else
          FillRows<TPixelWord<n()>>(dst, pitch, width, height, pixel);
      });
}

void KeyedBase(const TCopy& c, uint32_t key) {
  KeyedAny(c, key);
}
void RunsBase(const TCopy& c, uint32_t key, const TRunTable& t, int32_t left, int32_t top) {
  RunsAny<false>(c, key, t, left, top);
}
void StreamBase(const TCopy& c, uint32_t key, const TRunStream& s, int32_t left, int32_t top) {
  StreamAny<false>(c, key, s, left, top);
}
void OpaqueBase(const TCopy& c) {
  OpaqueRows(c);
}
void TilesBase(const TCopy& c, const TTiling& t) {
  OpaqueTileRows<false>(c, t);
}
void FillBase(uint8_t* dst, int32_t pitch, int32_t width, int32_t height, int32_t bpp,
              uint32_t pixel) {
  FillAny(dst, pitch, width, height, bpp, pixel);
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define VD_HAVE_AVX2_PATH 1
__attribute__((target("avx2"))) void KeyedAvx2(const TCopy& c, uint32_t key) {
  KeyedAny(c, key);
}
__attribute__((target("avx2"))) void RunsAvx2(const TCopy& c, uint32_t key, const TRunTable& t,
                                              int32_t left, int32_t top) {
  RunsAny<true>(c, key, t, left, top);
}
__attribute__((target("avx2"))) void StreamAvx2(const TCopy& c, uint32_t key, const TRunStream& s,
                                                int32_t left, int32_t top) {
  StreamAny<true>(c, key, s, left, top);
}
__attribute__((target("avx2"))) void TilesAvx2(const TCopy& c, const TTiling& t) {
  OpaqueTileRows<true>(c, t);
}
#endif

struct TPaths {
  const char* name;
  void (*keyed)(const TCopy&, uint32_t);
  void (*runs)(const TCopy&, uint32_t, const TRunTable&, int32_t, int32_t);
  void (*stream)(const TCopy&, uint32_t, const TRunStream&, int32_t, int32_t);
  void (*opaque)(const TCopy&);
  void (*tiles)(const TCopy&, const TTiling&);
  void (*fill)(uint8_t*, int32_t, int32_t, int32_t, int32_t, uint32_t);
};

const TPaths& ChosenPaths() {
  static const TPaths paths = [] {
#ifdef VD_HAVE_AVX2_PATH
    __builtin_cpu_init();
    // Keyed copies gain from AVX2 (they compute per pixel), and rows of tiles (each
    // source row held in fewer registers, half the stores); single plain copies and
    // fills are bound by memory and stay on the baseline.
    if (__builtin_cpu_supports("avx2"))
      return TPaths{"avx2", KeyedAvx2, RunsAvx2, StreamAvx2, OpaqueBase, TilesAvx2, FillBase};
#endif
    return TPaths{"sse2", KeyedBase, RunsBase, StreamBase, OpaqueBase, TilesBase, FillBase};
  }();
  return paths;
}

// The reference keyed copies, ignoring the runs.
void RunsScalar(const TCopy& c, uint32_t key, const TRunTable&, int32_t, int32_t) {
  CopyKeyedScalar(c, key);
}

void StreamScalar(const TCopy& c, uint32_t key, const TRunStream&, int32_t, int32_t) {
  CopyKeyedScalar(c, key);
}

const TPaths kScalarPaths{"scalar",         CopyKeyedScalar,       RunsScalar,    StreamScalar,
                          CopyOpaqueScalar, CopyOpaqueTilesScalar, FillRectScalar};
const TPaths kBaselinePaths{"sse2",     KeyedBase, RunsBase, StreamBase,
                            OpaqueBase, TilesBase, FillBase};

const TPaths* active = nullptr;  // the paths in use; chosen on first use

inline const TPaths& Paths() {
  if (__builtin_expect(!active, 0)) active = &ChosenPaths();
  return *active;
}

}  // namespace

void CopyOpaque(const TCopy& c) {
  Paths().opaque(c);
}

void CopyOpaqueTiles(const TCopy& c, const TTiling& t) {
  Paths().tiles(c, t);
}

void CopyKeyedRuns(const TCopy& c, uint32_t key, const TRunTable& table, int32_t left,
                   int32_t top) {
  Paths().runs(c, key, table, left, top);
}

void CopyKeyedStream(const TCopy& c, uint32_t key, const TRunStream& stream, int32_t left,
                     int32_t top) {
  Paths().stream(c, key, stream, left, top);
}

void CopyKeyed(const TCopy& c, uint32_t key) {
  Paths().keyed(c, key);
}

void FillRect(uint8_t* dst, int32_t pitch, int32_t width, int32_t height, int32_t bytesPerPixel,
              uint32_t pixel) {
  Paths().fill(dst, pitch, width, height, bytesPerPixel, pixel);
}

const char* ActivePath() {
  return Paths().name;
}

void ForcePath(TBlitPath path) {
  active = path == TBlitPath::Scalar     ? &kScalarPaths
           : path == TBlitPath::Baseline ? &kBaselinePaths
                                         : &ChosenPaths();
}

}  // namespace vd::blit
