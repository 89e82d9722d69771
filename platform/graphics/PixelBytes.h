// Pixels as bytes, for the blitters: any address (rows of 3-byte surfaces and callers'
// buffers need not be aligned), little-endian as the surfaces are.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

namespace vd::blit::pixel_bytes {

inline uint32_t LoadPixel(const uint8_t* p, int32_t bpp) {
  switch (bpp) {
    case 1:
      return p[0];
    case 2:
      return static_cast<uint32_t>(p[0] | (p[1] << 8));
    case 3:
      return static_cast<uint32_t>(p[0] | (p[1] << 8) | (p[2] << 16));
    default:
      return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
             (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
  }
}

inline void StorePixel(uint8_t* p, int32_t bpp, uint32_t v) {
  for (int32_t i = 0; i < bpp; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// The bits a pixel of `bpp` bytes holds.
inline uint32_t PixelMask(int32_t bpp) {
  return bpp >= 4 ? 0xFFFFFFFFu : (1u << (8 * bpp)) - 1u;
}

// A value of any size read or written through memcpy, which the compiler turns into plain
// loads and stores and vectorises.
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

// The one dispatch by pixel size: calls `rows` with the size, 1 to 4 bytes, as a
// compile-time constant, so that each depth gets a loop of its own (and a constant size
// folds the switch away).
template <class Rows>
inline __attribute__((always_inline)) auto ByPixelSize(int32_t bytesPerPixel, Rows&& rows)
    -> decltype(rows(std::integral_constant<int32_t, 1>{})) {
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

// Moves 32 bytes: with kWide (code built for AVX2) as one vector, which a memcpy of 32
// bytes is not under the compiler's generic tuning (it makes two 16-byte moves); without,
// as that memcpy (the vector would become a call on the baseline).
template <bool kWide>
inline __attribute__((always_inline)) void Move32(uint8_t* d, const uint8_t* s) {
  if constexpr (kWide) {
    typedef uint8_t TBlock __attribute__((vector_size(32), aligned(1), may_alias));
    *reinterpret_cast<TBlock*>(d) = *reinterpret_cast<const TBlock*>(s);
  } else {
    std::memcpy(d, s, 32);
  }
}

// Copies `n` bytes as memcpy does but without the call, for the short rows of patterns:
// whole blocks, then a last block that overlaps the one before (the bytes it writes twice
// are the same).
template <bool kWide = false>
inline __attribute__((always_inline)) void CopyBytes(uint8_t* __restrict d,
                                                     const uint8_t* __restrict s, size_t n) {
  if (n >= 32) {
    size_t i = 0;
    for (; i + 32 <= n; i += 32) Move32<kWide>(d + i, s + i);
    if (i < n) Move32<kWide>(d + n - 32, s + n - 32);
  } else if (n >= 16) {
    std::memcpy(d, s, 16);
    std::memcpy(d + n - 16, s + n - 16, 16);
  } else if (n >= 8) {
    std::memcpy(d, s, 8);
    std::memcpy(d + n - 8, s + n - 8, 8);
  } else if (n >= 4) {
    std::memcpy(d, s, 4);
    std::memcpy(d + n - 4, s + n - 4, 4);
  } else if (n >= 2) {
    std::memcpy(d, s, 2);
    std::memcpy(d + n - 2, s + n - 2, 2);
  } else if (n == 1) {
    *d = *s;
  }
}

}  // namespace vd::blit::pixel_bytes
