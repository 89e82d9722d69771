// Shapes: the scanline rasteriser behind the surface canvas's lines, rectangles, ellipses
// and polygons.
//
// Every shape is cut into horizontal spans inside a clip rectangle, and only the spans are
// handed on, so a shape costs what it covers of the clip however far its coordinates reach.
// The geometry is exact integer arithmetic over the whole 32-bit coordinate range (128-bit
// intermediates where products need them); the canvas header says what each shape covers.
#pragma once

#include <cstdint>
#include <span>

#include "valdrune/core/Types.h"

namespace vd::shapes {

// The visible part of a 1-pixel line, for setting its pixels one by one: Count pixels from
// (X, Y), all inside the clip. Each step moves by (MajorX, MajorY) and adds Step to Rest;
// when Rest reaches Limit it loses Limit and the step also moves by (MinorX, MinorY).
struct TLineWalk {
  int32_t X, Y;
  int64_t Count;
  int32_t MajorX, MajorY, MinorX, MinorY;
  int64_t Rest, Step, Limit;  // 0 <= Rest < Limit, 0 <= Step <= Limit
};

// Receives the pixels of a shape: spans, pixels x0 <= x < x1 of row y, always non-empty and
// inside the clip the shape was drawn with, and the walks of 1-pixel lines.
class TSpanTarget {
 public:
  virtual ~TSpanTarget() = default;
  virtual void Span(int32_t y, int32_t x0, int32_t x1) = 0;
  virtual void Walk(const TLineWalk& walk) = 0;
};

// The one-pixel line from pixel `a` to pixel `b`, `b` left out: one pixel per step along the
// longer axis, on the shorter axis the pixel nearest the ideal line (the larger coordinate at
// a tie). Nothing when a == b.
void ThinLine(TPoint a, TPoint b, const TRect& clip, TSpanTarget& out);

// The line from pixel `a` to pixel `b` drawn by a `width` x `width` square pen (width >= 1)
// whose centre moves from a's centre to b's: the convex hull of the pen at both ends, filled
// as FillPolygon fills. An even width reaches one pixel further up and left than down and
// right. a == b gives the pen's square.
void WideLine(TPoint a, TPoint b, int64_t width, const TRect& clip, TSpanTarget& out);

// The pixels whose centres lie inside the closed polygon through `corners`, corner (x, y)
// being the top-left corner of pixel (x, y), by the even-odd rule: those for which the row
// through the centre meets an odd number of edges at or left of it, each edge taken with
// its upper end and without its lower end. Fewer than 3 corners fill nothing.
void FillPolygon(std::span<const TPoint> corners, const TRect& clip, TSpanTarget& out);

// The two box shapes: the box's pixels, or those whose centres lie inside or on the ellipse
// that touches the box's four sides.
enum class TBoxShape { Rectangle, Ellipse };

// Draws `shape` in `box` (Left < Right and Top < Bottom; Right and Bottom outside). With a
// `ring` target, the pixels of the shape that have a pixel outside it within `penWidth`
// (>= 1) steps across, down or diagonally go to `ring`, and the rest to `interior`; without
// one, all of them go to `interior`. Either target may be null (then its spans are dropped).
void BoxShape(TBoxShape shape, const TRect& box, int64_t penWidth, const TRect& clip,
              TSpanTarget* interior, TSpanTarget* ring);

}  // namespace vd::shapes
