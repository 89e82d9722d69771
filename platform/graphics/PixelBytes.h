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

}  // namespace vd::blit::pixel_bytes
