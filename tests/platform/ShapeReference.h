// A reference rasteriser for the canvas's shapes: each pixel of the surface is decided on
// its own, straight from the definitions in Canvas.h, and written with SetPixel (which
// leaves out what falls outside the surface). Slow and plain on purpose; exact for
// coordinates and widths up to about 2^28.
#pragma once

#include <cstdint>
#include <vector>

#include "valdrune/core/Types.h"
#include "valdrune/graphics/Surface.h"

namespace vd::ref {

struct Pen {
  uint32_t Rgb = 0;  // 0x00RRGGBB
  int32_t Width = 1;
  bool Clear = false;
};

struct Brush {
  uint32_t Rgb = 0xFFFFFF;  // 0x00RRGGBB
  uint8_t Alpha = 255;
  bool Clear = false;
};

// The pixel value `dst` on `s` after a brush of `rgb` at `alpha` went over it.
uint32_t Blend(const TDirectDrawSurface& s, uint32_t dst, uint32_t rgb, uint8_t alpha);

// The pixels of the 1-pixel line from pixel a to pixel b, in order, b left out.
std::vector<TPoint> LinePixels(TPoint a, TPoint b);

void Line(TDirectDrawSurface& s, TPoint a, TPoint b, const Pen& pen);
void FillRect(TDirectDrawSurface& s, const TRect& r, const Brush& brush);
void Rectangle(TDirectDrawSurface& s, TRect box, const Pen& pen, const Brush& brush);
void Ellipse(TDirectDrawSurface& s, TRect box, const Pen& pen, const Brush& brush);
void Polygon(TDirectDrawSurface& s, const std::vector<TPoint>& points, const Pen& pen,
             const Brush& brush);

}  // namespace vd::ref
