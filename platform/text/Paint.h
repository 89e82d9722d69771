// Paint: the canvas's spans written in one colour onto a surface, opaque or blended with a
// constant alpha (source over), for every surface format.
#pragma once

#include <array>
#include <cstdint>

#include "Shapes.h"

namespace vd {

class TDirectDrawSurface;

// round((s a + d (255 - a)) / 255) for channels of up to 8 bits: the shift form of the
// division is exact over the whole range of the sum.
inline uint32_t MixChannel(uint32_t s, uint32_t d, uint32_t a) {
  const uint32_t t = s * a + d * (255 - a) + 128;
  return (t + (t >> 8)) >> 8;
}

// Source-over blending of one colour with a constant alpha (0 keeps the destination, 255
// gives the colour), each channel rounded to nearest; one function per pixel format, on
// that format's own channel widths. `src` is the colour as a pixel value of the format.
// Inline, so that the span loops over them vectorise.
inline uint16_t Blend565(uint16_t dst, uint16_t src, uint32_t alpha) {
  return static_cast<uint16_t>(MixChannel(src >> 11, dst >> 11, alpha) << 11 |
                               MixChannel((src >> 5) & 63, (dst >> 5) & 63, alpha) << 5 |
                               MixChannel(src & 31, dst & 31, alpha));
}
inline uint16_t Blend555(uint16_t dst, uint16_t src, uint32_t alpha) {
  return static_cast<uint16_t>(MixChannel((src >> 10) & 31, (dst >> 10) & 31, alpha) << 10 |
                               MixChannel((src >> 5) & 31, (dst >> 5) & 31, alpha) << 5 |
                               MixChannel(src & 31, dst & 31, alpha));
}
// 3-byte pixels, blue, green, red: blends the bytes at `dst` in place.
inline void Blend888(uint8_t* dst, uint32_t src, uint32_t alpha) {
  for (int i = 0; i < 3; ++i)
    dst[i] = static_cast<uint8_t>(MixChannel((src >> (8 * i)) & 0xFF, dst[i], alpha));
}
// 4-byte pixels: blue, green and red blend, the unused top byte is kept.
inline uint32_t Blend8888(uint32_t dst, uint32_t src, uint32_t alpha) {
  return (dst & 0xFF000000u) | MixChannel((src >> 16) & 0xFF, (dst >> 16) & 0xFF, alpha) << 16 |
         MixChannel((src >> 8) & 0xFF, (dst >> 8) & 0xFF, alpha) << 8 |
         MixChannel(src & 0xFF, dst & 0xFF, alpha);
}
// 8-bit surfaces: the palette entry nearest to the blend of the destination's entry (black
// for an index past the palette) with `rgb` (0x00RRGGBB).
uint8_t BlendIndexed(const TDirectDrawSurface& surface, uint8_t dst, uint32_t rgb, uint32_t alpha);

// Writes the spans it receives in the colour `rgb` (0x00RRGGBB) onto `surface`: its pixel
// value when `alpha` is 255, nothing when 0, else blended. Spans must lie inside the surface.
// Holds the surface's pixel memory: use it for one drawing operation.
class TSurfacePaint final : public shapes::TSpanTarget {
 public:
  TSurfacePaint(TDirectDrawSurface& surface, uint32_t rgb, uint8_t alpha);
  void Span(int32_t y, int32_t x0, int32_t x1) override;
  void Walk(const shapes::TLineWalk& walk) override;

 private:
  TDirectDrawSurface& surface_;
  uint8_t* bits_;
  int32_t pitch_, bpp_;
  uint32_t rgb_, pixel_, alpha_;
  std::array<int16_t, 256> indexed_;  // 8-bit blends met so far, -1 for not yet
};

}  // namespace vd
