// Paint: the canvas's spans written in one colour onto a surface, opaque or blended with a
// constant alpha (source over), for every surface format.
#pragma once

#include <array>
#include <cstdint>

#include "Shapes.h"

namespace vd {

class TDirectDrawSurface;

// Source-over blending of one colour with a constant alpha (0 keeps the destination, 255
// gives the colour), each channel rounded to nearest; one function per pixel format, on
// that format's own channel widths. `src` is the colour as a pixel value of the format.
uint16_t Blend565(uint16_t dst, uint16_t src, uint32_t alpha);
uint16_t Blend555(uint16_t dst, uint16_t src, uint32_t alpha);
// 3-byte pixels, blue, green, red: blends the bytes at `dst` in place.
void Blend888(uint8_t* dst, uint32_t src, uint32_t alpha);
// 4-byte pixels: blue, green and red blend, the unused top byte is kept.
uint32_t Blend8888(uint32_t dst, uint32_t src, uint32_t alpha);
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

 private:
  TDirectDrawSurface& surface_;
  uint8_t* bits_;
  int32_t pitch_, bpp_;
  uint32_t rgb_, pixel_, alpha_;
  std::array<int16_t, 256> indexed_;  // 8-bit blends met so far, -1 for not yet
};

}  // namespace vd
