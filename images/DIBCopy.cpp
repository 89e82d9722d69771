// Reading DIB pixels out: as colours (ReadPixels) and straight into surfaces
// (CopyRectToSurface). The surface copy gives exactly the pixels of the generic path
// (every pixel's colour through the surface's ConvertRGB) without making colours:
// palette pictures go through one surface pixel per palette entry, the others through a
// fixed bit shuffle per pixel, chosen when ConvertRGB is found to be that shuffle, or a
// plain copy of the row when the picture already holds the surface's pixel values.
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <utility>
#include <vector>

#include "valdrune/graphics/Surface.h"
#include "valdrune/images/DIB.h"

namespace vd {

namespace {

constexpr bool kLittleEndian = std::endian::native == std::endian::little;

// An 8-bit value from a channel of `count` bits, the high bits repeated into the low ones
// (31 -> 255, 16 -> 132 for 5 bits).
uint32_t Expand(uint32_t v, int32_t count) {
  switch (count) {
    case 8:
      return v;
    case 6:
      return (v << 2) | (v >> 4);
    case 5:
      return (v << 3) | (v >> 2);
    default: {
      uint32_t out = 0;
      for (int32_t have = 0; have < 8; have += count)
        out |= (count > 8 - have) ? (v >> (count - (8 - have))) : (v << (8 - have - count));
      return out & 0xFF;
    }
  }
}

uint32_t QuadToRGB(const TRGBQuad& q) {
  return (static_cast<uint32_t>(q.Red) << 16) | (static_cast<uint32_t>(q.Green) << 8) | q.Blue;
}

// A little-endian value of S bytes (2 to 4).
template <int S>
inline uint32_t Load(const uint8_t* p) {
  if constexpr (S == 3) {
    return p[0] | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16);
  } else if constexpr (kLittleEndian) {
    if constexpr (S == 2) {
      uint16_t v;
      std::memcpy(&v, p, 2);
      return v;
    } else {
      uint32_t v;
      std::memcpy(&v, p, 4);
      return v;
    }
  } else {
    uint32_t v = 0;
    for (int i = 0; i < S; ++i) v |= static_cast<uint32_t>(p[i]) << (8 * i);
    return v;
  }
}

// Stores a surface pixel value of B bytes (1 to 4), little-endian as surfaces keep them.
template <int B>
inline void Put(uint8_t* p, uint32_t v) {
  if constexpr (B == 1) {
    p[0] = static_cast<uint8_t>(v);
  } else if constexpr (B == 3 || !kLittleEndian) {
    for (int i = 0; i < B; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
  } else if constexpr (B == 2) {
    const auto w = static_cast<uint16_t>(v);
    std::memcpy(p, &w, 2);
  } else {
    std::memcpy(p, &v, 4);
  }
}

void PutAny(uint8_t* p, int32_t bytes, uint32_t v) {
  for (int32_t i = 0; i < bytes; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Where the channels of a picture's pixel words lie (red, green, blue), and where a
// surface puts them: surface bits = (v8 >> Down) << Up, v8 the channel widened to 8 bits.
struct TWordLayout {
  int Shift[3];
  int Count[3];
  friend constexpr bool operator==(const TWordLayout&, const TWordLayout&) = default;
};
struct TSurfaceLayout {
  int Down[3];
  int Up[3];
  friend constexpr bool operator==(const TSurfaceLayout&, const TSurfaceLayout&) = default;
};

constexpr TWordLayout kWords555{{10, 5, 0}, {5, 5, 5}};
constexpr TWordLayout kWords565{{11, 5, 0}, {5, 6, 5}};
constexpr TWordLayout kWords888{{16, 8, 0}, {8, 8, 8}};
constexpr TSurfaceLayout kSurface555{{3, 3, 3}, {10, 5, 0}};
constexpr TSurfaceLayout kSurface565{{3, 2, 3}, {11, 5, 0}};
constexpr TSurfaceLayout kSurface888{{0, 0, 0}, {16, 8, 0}};

// How the rows of one picture go into one surface; chosen once per copy.
struct TRowCopy {
  using Fn = void (*)(const TRowCopy&, const uint8_t* row, int32_t x0, int32_t n, uint8_t* out);
  Fn Run = nullptr;     // nullptr: through colours and the surface's own conversion
  uint32_t Lut[256]{};  // palette pictures: the surface pixel of each index
  // 1-bit pictures on surfaces of up to 2 bytes a pixel: the four pixels of each nibble
  // (the highest bit first), as they lie in the surface.
  uint64_t Nibbles[16]{};
};

// Surface pixels gathered into 64-bit stores (8 / B of them each), which halves the time
// of one store per pixel; three-byte pixels and other byte orders go one at a time.
template <int B>
constexpr bool kPackedStores = kLittleEndian && B != 3;

// The surface pixels of the palette indices src[0..K] side by side in 64 bits (the fold
// spells the loop out, which the compiler does not do by itself).
template <int B, size_t... K>
inline uint64_t Gather8(const uint32_t* lut, const uint8_t* src, std::index_sequence<K...>) {
  return ((uint64_t{lut[src[K]]} << (8 * B * K)) | ...);
}

// The same for bytes of two 4-bit indices each, the high nibble first.
template <int B, size_t... K>
inline uint64_t Gather4(const uint32_t* lut, const uint8_t* src, std::index_sequence<K...>) {
  return (((uint64_t{lut[src[K] >> 4]} | (uint64_t{lut[src[K] & 0x0F]} << (8 * B)))
           << (16 * B * K)) |
          ...);
}

template <int B>
void CopyIndexed8(const TRowCopy& c, const uint8_t* row, int32_t x0, int32_t n, uint8_t* out) {
  const uint8_t* src = row + x0;
  int32_t i = 0;
  if constexpr (kPackedStores<B>) {
    constexpr int kPer = 8 / B;
    for (; i + kPer <= n; i += kPer) {
      const uint64_t v = Gather8<B>(c.Lut, src + i, std::make_index_sequence<kPer>());
      std::memcpy(out + B * i, &v, 8);
    }
  }
  for (; i < n; ++i) Put<B>(out + B * i, c.Lut[src[i]]);
}

template <int B>
void CopyIndexed4(const TRowCopy& c, const uint8_t* row, int32_t x0, int32_t n, uint8_t* out) {
  int32_t i = 0, x = x0;
  if ((x & 1) && i < n) Put<B>(out + B * i++, c.Lut[row[x++ >> 1] & 0x0F]);
  if constexpr (kPackedStores<B> && B <= 2) {
    // Whole source bytes: two pixels of B bytes each, 4 / B bytes of them per store.
    constexpr int kPer = 8 / B;
    for (; i + kPer <= n; i += kPer, x += kPer) {
      const uint64_t v = Gather4<B>(c.Lut, row + (x >> 1), std::make_index_sequence<kPer / 2>());
      std::memcpy(out + B * i, &v, 8);
    }
  }
  for (; i + 2 <= n; i += 2, x += 2) {
    const uint8_t b = row[x >> 1];
    Put<B>(out + B * i, c.Lut[b >> 4]);
    Put<B>(out + B * (i + 1), c.Lut[b & 0x0F]);
  }
  if (i < n) Put<B>(out + B * i, c.Lut[row[x >> 1] >> 4]);
}

template <int B>
void CopyIndexed1(const TRowCopy& c, const uint8_t* row, int32_t x0, int32_t n, uint8_t* out) {
  int32_t i = 0, x = x0;
  for (; i < n && (x & 7); ++i, ++x) Put<B>(out + B * i, c.Lut[(row[x >> 3] >> (7 - (x & 7))) & 1u]);
  if constexpr (kPackedStores<B> && B <= 2) {
    // Each nibble of the row is four pixels, looked up at once.
    for (; i + 8 <= n; i += 8, x += 8) {
      const uint8_t b = row[x >> 3];
      std::memcpy(out + B * i, &c.Nibbles[b >> 4], 4 * B);
      std::memcpy(out + B * (i + 4), &c.Nibbles[b & 0x0F], 4 * B);
    }
  }
  for (; i + 8 <= n; i += 8, x += 8) {
    const uint8_t b = row[x >> 3];
    for (int k = 0; k < 8; ++k) Put<B>(out + B * (i + k), c.Lut[(b >> (7 - k)) & 1u]);
  }
  for (; i < n; ++i, ++x) Put<B>(out + B * i, c.Lut[(row[x >> 3] >> (7 - (x & 7))) & 1u]);
}

// One channel of a pixel word at its place in the surface pixel, widened to 8 bits as
// Expand does (for 4 to 8 bits one shift up and one down) on the way.
template <int Shift, int Count, int Down, int Up>
inline uint32_t Channel(uint32_t w) {
  static_assert(Count >= 4 && Count <= 8);
  const uint32_t v = (w >> Shift) & ((1u << Count) - 1);
  return (((v << (8 - Count)) | (v >> (2 * Count - 8))) >> Down) << Up;
}

// A picture's pixel word as a surface pixel, by a fixed bit shuffle (the layouts are
// constants, so the loops below compile to straight shifts and masks).
template <TWordLayout W, TSurfaceLayout L>
inline uint32_t Shuffle(uint32_t w) {
  return Channel<W.Shift[0], W.Count[0], L.Down[0], L.Up[0]>(w) |
         Channel<W.Shift[1], W.Count[1], L.Down[1], L.Up[1]>(w) |
         Channel<W.Shift[2], W.Count[2], L.Down[2], L.Up[2]>(w);
}

// Rows of S-byte pixel words into B-byte surface pixels: chunks of a fixed length through
// a local buffer, which nothing else can alias, so that the compiler vectorises both inner
// loops; then the rest one at a time.
template <TWordLayout W, TSurfaceLayout L, int S, int B>
void CopyWords(const TRowCopy&, const uint8_t* row, int32_t x0, int32_t n, uint8_t* out) {
  constexpr int32_t kChunk = 16;
  const uint8_t* src = row + S * x0;
  int32_t i = 0;
  for (; i + kChunk <= n; i += kChunk) {
    uint32_t px[kChunk];
    for (int32_t j = 0; j < kChunk; ++j) px[j] = Shuffle<W, L>(Load<S>(src + S * (i + j)));
    for (int32_t j = 0; j < kChunk; ++j) Put<B>(out + B * (i + j), px[j]);
  }
  for (; i < n; ++i) Put<B>(out + B * i, Shuffle<W, L>(Load<S>(src + S * i)));
}

// One three-byte pixel (blue, green, red bytes) as a surface pixel, each channel taken
// from its own byte.
template <TSurfaceLayout L>
inline uint32_t Triple(const uint8_t* p) {
  return ((static_cast<uint32_t>(p[2]) >> L.Down[0]) << L.Up[0]) |
         ((static_cast<uint32_t>(p[1]) >> L.Down[1]) << L.Up[1]) |
         ((static_cast<uint32_t>(p[0]) >> L.Down[2]) << L.Up[2]);
}

// Three-byte pixels do not vectorise. Four of them are three 32-bit words, loaded at once
// and taken apart with shifts (a quarter of the loads of one byte at a time), while the
// surface's byte order allows; then the rest one at a time.
template <TSurfaceLayout L, int B>
void CopyTriples(const TRowCopy&, const uint8_t* row, int32_t x0, int32_t n, uint8_t* out) {
  const uint8_t* src = row + 3 * x0;
  int32_t i = 0;
  if constexpr (kLittleEndian && B != 3) {
    for (; i + 4 <= n; i += 4) {
      uint32_t w[3];
      std::memcpy(w, src + 3 * i, 12);
      const uint32_t p[4] = {w[0], (w[0] >> 24) | (w[1] << 8), (w[1] >> 16) | (w[2] << 16),
                             w[2] >> 8};
      for (int k = 0; k < 4; ++k) Put<B>(out + B * (i + k), Shuffle<kWords888, L>(p[k]));
    }
  }
  for (; i < n; ++i) Put<B>(out + B * i, Triple<L>(src + 3 * i));
}

// The picture's words are the surface's pixel values already.
template <int S>
void CopySame(const TRowCopy&, const uint8_t* row, int32_t x0, int32_t n, uint8_t* out) {
  std::memcpy(out, row + static_cast<size_t>(S) * x0, static_cast<size_t>(S) * n);
}

template <int B>
TRowCopy::Fn IndexedFn(int32_t bitCount) {
  switch (bitCount) {
    case 1:
      return CopyIndexed1<B>;
    case 4:
      return CopyIndexed4<B>;
    default:
      return CopyIndexed8<B>;
  }
}

template <TWordLayout W, int S, TSurfaceLayout L, int B>
constexpr TRowCopy::Fn WordsFnOf() {
  if constexpr (S == 3)
    return CopyTriples<L, B>;
  else
    return CopyWords<W, L, S, B>;
}

// The shuffle from words of layout W into a surface of layout `l` and `bytes` bytes;
// nullptr for a surface layout without one.
template <TWordLayout W, int S>
TRowCopy::Fn WordsFn(const TSurfaceLayout& l, int32_t bytes) {
  if (l == kSurface565 && bytes == 2) return WordsFnOf<W, S, kSurface565, 2>();
  if (l == kSurface555 && bytes == 2) return WordsFnOf<W, S, kSurface555, 2>();
  if (l == kSurface888 && bytes == 3) return WordsFnOf<W, S, kSurface888, 3>();
  if (l == kSurface888 && bytes == 4) return WordsFnOf<W, S, kSurface888, 4>();
  return nullptr;
}

// Fits `table` (the surface pixel of each 8-bit value of one channel, the others 0) to
// (v >> down) << up; false when it is not of that form.
bool FitChannel(const uint32_t* table, int& down, int& up) {
  const uint32_t top = table[255];
  if (top == 0) return false;
  const int bits = std::popcount(top);
  if (bits > 8) return false;
  down = 8 - bits;
  up = std::countr_zero(top);
  if (up + bits > 32) return false;
  for (uint32_t v = 0; v < 256; ++v)
    if (table[v] != ((v >> down) << up)) return false;
  return true;
}

// The layout of `dest`'s conversion, read off ConvertRGB; false when it is not a sum of
// independent shifted channels.
bool FitSurfaceLayout(const TDirectDrawSurface& dest, TSurfaceLayout& layout) {
  uint32_t tables[3][256];
  for (int v = 0; v < 256; ++v) {
    const auto c = static_cast<uint8_t>(v);
    tables[0][v] = dest.ConvertRGB(c, 0, 0);
    tables[1][v] = dest.ConvertRGB(0, c, 0);
    tables[2][v] = dest.ConvertRGB(0, 0, c);
  }
  for (int k = 0; k < 3; ++k)
    if (!FitChannel(tables[k], layout.Down[k], layout.Up[k])) return false;
  // A colour must convert to the sum of its channels' values.
  uint32_t seed = 0x12345678u;
  for (int k = 0; k < 32; ++k) {
    seed = seed * 1664525u + 1013904223u;
    const uint8_t r = static_cast<uint8_t>(seed >> 24), g = static_cast<uint8_t>(seed >> 16),
                  b = static_cast<uint8_t>(seed >> 8);
    if (dest.ConvertRGB(r, g, b) != (tables[0][r] | tables[1][g] | tables[2][b])) return false;
  }
  return true;
}

// FitSurfaceLayout, once per format and thread: the conversion of every format but the
// palette one depends on the format alone. Palette surfaces pick the nearest entry of
// their own palette, which no shuffle of bits gives.
bool SurfaceLayoutOf(const TDirectDrawSurface& dest, TSurfaceLayout& layout) {
  if (dest.PixelFormat() == TSurfacePixelFormat::Indexed8) return false;
  struct TKnown {
    bool Fitted = false, Fits = false;
    TSurfaceLayout Layout{};
  };
  thread_local std::array<TKnown, static_cast<size_t>(TSurfacePixelFormat::ARGB8888) + 1> known;
  TKnown& k = known[static_cast<size_t>(dest.PixelFormat())];
  if (!k.Fitted) {
    k.Fits = FitSurfaceLayout(dest, k.Layout);
    k.Fitted = true;
  }
  layout = k.Layout;
  return k.Fits;
}

// Chooses the copy of a picture's rows into `dest`; Run stays nullptr when only the
// generic conversion gives the surface's pixels.
void ChooseRowCopy(const TDIBSharedImage& img, const TDirectDrawSurface& dest, TRowCopy& copy) {
  const int32_t bytes = dest.BytesPerPixel();
  if (img.BitCount <= 8) {
    // Only indices the bit count can hold are looked up; values are cut to the pixel's
    // bytes, as a store of one pixel cuts them, so that packed stores give the same.
    const uint32_t mask = bytes >= 4 ? 0xFFFFFFFFu : (1u << (8 * bytes)) - 1;
    for (int32_t i = 0; i < (1 << img.BitCount); ++i) {
      const TRGBQuad& q = img.PaletteEntries()[static_cast<size_t>(i)];
      copy.Lut[i] = dest.ConvertRGB(q.Red, q.Green, q.Blue) & mask;
    }
    if (img.BitCount == 1 && bytes <= 2)
      for (int v = 0; v < 16; ++v)
        for (int k = 0; k < 4; ++k)
          copy.Nibbles[v] |= uint64_t{copy.Lut[(v >> (3 - k)) & 1]} << (8 * bytes * k);
    switch (bytes) {
      case 1:
        copy.Run = IndexedFn<1>(img.BitCount);
        break;
      case 2:
        copy.Run = IndexedFn<2>(img.BitCount);
        break;
      case 3:
        copy.Run = IndexedFn<3>(img.BitCount);
        break;
      default:
        copy.Run = IndexedFn<4>(img.BitCount);
        break;
    }
    return;
  }
  TSurfaceLayout l;
  if (!SurfaceLayoutOf(dest, l)) return;
  const TDIBPixelFormat& f = img.PixelFormat;
  const TWordLayout w{{f.R.Shift, f.G.Shift, f.B.Shift}, {f.R.Count, f.G.Count, f.B.Count}};
  if (img.BitCount == 16 && w == kWords565)
    copy.Run = l == kSurface565 && bytes == 2 ? CopySame<2> : WordsFn<kWords565, 2>(l, bytes);
  else if (img.BitCount == 16 && w == kWords555)
    copy.Run = WordsFn<kWords555, 2>(l, bytes);  // the top bit is no channel's: never copied
  else if (img.BitCount == 24 && w == kWords888)
    copy.Run = l == kSurface888 && bytes == 3 ? CopySame<3> : WordsFn<kWords888, 3>(l, bytes);
  else if (img.BitCount == 32 && w == kWords888)
    copy.Run = WordsFn<kWords888, 4>(l, bytes);  // the fourth byte is dropped
}

}  // namespace

void TDIB::RowToRGB(const TDIBSharedImage& img, int32_t y, int32_t x0, int32_t count,
                    uint32_t* out) const {
  const uint8_t* row = img.Row(y);
  const TDIBPalette& pal = img.PaletteEntries();
  const TDIBPixelFormat& f = img.PixelFormat;
  switch (img.BitCount) {
    case 1:
      for (int32_t i = 0, x = x0; i < count; ++i, ++x)
        out[i] = QuadToRGB(pal[(row[x >> 3] >> (7 - (x & 7))) & 1u]);
      break;
    case 4:
      for (int32_t i = 0, x = x0; i < count; ++i, ++x)
        out[i] = QuadToRGB(pal[(row[x >> 1] >> ((x & 1) ? 0 : 4)) & 0x0Fu]);
      break;
    case 8:
      for (int32_t i = 0; i < count; ++i) out[i] = QuadToRGB(pal[row[x0 + i]]);
      break;
    case 16:
      for (int32_t i = 0, x = x0; i < count; ++i, ++x) {
        const uint32_t w = Load<2>(row + 2 * x);
        out[i] = (Expand((w & f.R.Mask) >> f.R.Shift, f.R.Count) << 16) |
                 (Expand((w & f.G.Mask) >> f.G.Shift, f.G.Count) << 8) |
                 Expand((w & f.B.Mask) >> f.B.Shift, f.B.Count);
      }
      break;
    case 24:
      for (int32_t i = 0, x = x0; i < count; ++i, ++x) out[i] = Load<3>(row + 3 * x);
      break;
    default:
      for (int32_t i = 0, x = x0; i < count; ++i, ++x) out[i] = Load<4>(row + 4 * x) & 0xFFFFFFu;
      break;
  }
}

void TDIB::ReadPixels(const TRect& rect, uint32_t* dst) const {
  const int32_t w = rect.Width(), h = rect.Height();
  if (w <= 0 || h <= 0) return;
  MakeDrawable();
  const TDIBSharedImage& img = *image_;
  // The columns of the rectangle that lie on the picture.
  const int32_t x0 = std::clamp(rect.Left, 0, img.Width);
  const int32_t x1 = std::clamp(rect.Right, 0, img.Width);
  for (int32_t r = 0; r < h; ++r) {
    uint32_t* out = dst + static_cast<size_t>(r) * w;
    std::fill(out, out + w, 0u);
    const int64_t y = static_cast<int64_t>(rect.Top) + r;
    if (y < 0 || y >= img.Height || x1 <= x0) continue;
    RowToRGB(img, static_cast<int32_t>(y), x0, x1 - x0, out + (x0 - rect.Left));
  }
}

void TDIB::CopyRectToSurface(const TRect& rect, TDirectDrawSurface& dest) const {
  const auto w = static_cast<int32_t>(
      std::min<int64_t>(static_cast<int64_t>(rect.Right) - rect.Left, dest.Width()));
  const auto h = static_cast<int32_t>(
      std::min<int64_t>(static_cast<int64_t>(rect.Bottom) - rect.Top, dest.Height()));
  if (w <= 0 || h <= 0 || !dest.Bits()) return;
  MakeDrawable();
  const TDIBSharedImage& img = *image_;
  const int32_t bytes = dest.BytesPerPixel();
  const uint32_t black = dest.ConvertRGB(0, 0, 0);  // what lies off the picture
  TRowCopy copy;
  ChooseRowCopy(img, dest, copy);

  const int32_t x0 = std::clamp(rect.Left, 0, img.Width);
  const auto x1 =
      static_cast<int32_t>(std::clamp<int64_t>(static_cast<int64_t>(rect.Left) + w, 0, img.Width));
  std::vector<uint32_t> rgb(copy.Run ? 0 : static_cast<size_t>(std::max(x1 - x0, 0)));
  uint8_t* bits = dest.Bits();
  for (int32_t r = 0; r < h; ++r) {
    uint8_t* out = bits + static_cast<size_t>(r) * dest.Pitch();
    const int64_t y = static_cast<int64_t>(rect.Top) + r;
    const bool rowOn = y >= 0 && y < img.Height && x1 > x0;
    const int32_t on0 = rowOn ? x0 - rect.Left : w;  // first column on the picture
    const int32_t on1 = rowOn ? x1 - rect.Left : w;
    for (int32_t c = 0; c < on0; ++c) PutAny(out + c * bytes, bytes, black);
    for (int32_t c = on1; c < w; ++c) PutAny(out + c * bytes, bytes, black);
    if (!rowOn) continue;
    const uint8_t* row = img.Row(static_cast<int32_t>(y));
    uint8_t* o = out + static_cast<size_t>(on0) * bytes;
    if (copy.Run) {
      copy.Run(copy, row, x0, x1 - x0, o);
    } else {
      RowToRGB(img, static_cast<int32_t>(y), x0, x1 - x0, rgb.data());
      dest.ConvertRGBRow(rgb.data(), x1 - x0, o);
    }
  }
}

}  // namespace vd
