// Canvas: the drawing canvas of a surface (TDirectDrawSurfaceCanvas): text and shapes.
//
// Text is 8-bit Windows-1252, drawn with its top-left corner at the given point in
// Font.Color; with a clear brush only the letters are drawn, with a solid brush the text's
// box is filled with Brush.Color first. Shapes are outlined with Pen and filled with Brush:
// lines (MoveTo, LineTo), rectangles, ellipses and polygons, clipped to the surface, on
// every surface format (8-bit surfaces take the nearest palette entry). The canvas takes
// the surface's drawing context when it first draws and holds it until Release, which must
// come before the surface is presented.
//
// Geometry: a pixel (x, y) is the unit square whose top-left corner is the point (x, y).
// Boxes (x1, y1, x2, y2) cover the pixels x1 <= x < x2, y1 <= y < y2, as TRect does: the
// right and bottom edge lie outside. Coordinates may lie anywhere in the 32-bit range; what
// falls outside the surface is left out, and what is drawn inside is the same as if the
// surface were larger.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <string_view>

#include "valdrune/core/Types.h"
#include "valdrune/window/Controls.h"

namespace vd {

class TDirectDrawSurface;
class TFontFace;

// bsSolid fills text boxes and shapes with the brush colour; bsClear leaves them unfilled
// (text: only the letters are drawn).
enum class TBrushStyle { bsSolid, bsClear };

// How text boxes and shapes are filled: in Color with bsSolid, not at all with bsClear.
// Alpha below 255 makes a solid brush translucent: each filled pixel becomes
// (Color * Alpha + pixel * (255 - Alpha)) / 255, channel by channel in the surface's own
// channel widths (for 8-bit surfaces in the palette's colours, then the nearest entry;
// on ARGB8888 surfaces the colour channels, the alpha byte kept), rounded to nearest; 0
// leaves the pixels as they are.
struct TBrush {
  TColor Color = clWhite;                    // any TColor (window colours by their RGB)
  TBrushStyle Style = TBrushStyle::bsSolid;  // solid at first
  uint8_t Alpha = 255;                       // opaque at first
};

// psSolid draws lines and outlines; psClear draws none (shapes are then only filled).
enum class TPenStyle { psSolid, psClear };

// How lines and outlines are drawn: opaque, in Color, Width pixels wide (a width below 1
// counts as 1). Black, solid and 1 pixel at first.
struct TPen {
  TColor Color = clBlack;                // any TColor (window colours by their RGB)
  int32_t Width = 1;                     // pixels
  TPenStyle Style = TPenStyle::psSolid;  // solid at first
};

// The canvas of one surface: Windows-1252 text in Font, on a box filled by Brush; lines
// and outlines in Pen, shapes filled by Brush.
class TDirectDrawSurfaceCanvas {
 public:
  // A canvas drawing on `surface` (kept by reference, not owned: it must outlive the
  // canvas). TDirectDrawSurface::Canvas() makes the one a surface owns.
  explicit TDirectDrawSurfaceCanvas(TDirectDrawSurface& surface);
  // Drops its hold on the font face (shared with other canvases of the same font).
  ~TDirectDrawSurfaceCanvas();
  TDirectDrawSurfaceCanvas(const TDirectDrawSurfaceCanvas&) = delete;
  TDirectDrawSurfaceCanvas& operator=(const TDirectDrawSurfaceCanvas&) = delete;

  // The fill behind the text and inside shapes: white, solid and opaque at first.
  TBrush Brush;
  // Lines and the outlines of shapes: black, solid, 1 pixel wide at first.
  TPen Pen;
  // Name "MS Sans Serif", 8 points (Height -11), clWindowText, no style at first. Colours
  // of the window system (clWindowText...) are drawn in their fixed RGB values; Name, Height,
  // fsBold and Color count, Charset and the other styles do not.
  TFont Font;

  // Draws `text` with its top-left corner at (x, y), clipped to the surface, and takes the
  // drawing context. Raises EInvalidOperation "Font '%s' cannot be opened" (Font.Name) when
  // no font file can be opened for it.
  void TextOut(int32_t x, int32_t y, std::string_view text);
  // The size of the box TextOut fills for `text`, in pixels (empty text: width 0, the
  // line height); they raise as TextOut but do not take the context.
  int32_t TextWidth(std::string_view text);
  int32_t TextHeight(std::string_view text);

  // Shapes. Each takes the drawing context; none raises.
  //
  // Sets the pen position (the start of the next LineTo) to (x, y), drawing nothing.
  void MoveTo(int32_t x, int32_t y) { penPos_ = {x, y}; }
  // Draws a line from the pen position to pixel (x, y) and moves the pen position there.
  // A 1-pixel pen sets one pixel per step along the longer axis, on the shorter axis the
  // one nearest the ideal line (the one further right or down at a tie; the same pixels
  // whichever end the line starts from), and leaves out the end pixel, so that joined
  // lines set each pixel once. A pen of width w is a w x w square whose centre moves from
  // the centre of the start pixel to that of the end pixel, both ends included (the pixels
  // whose centres it covers, as Polygon fills): a horizontal line covers w rows, a vertical
  // one w columns (an even width one more above or left of the line than below or right of
  // it), and a slanted one is as wide as the square's shadow across it (w times the square
  // root of 2 at 45 degrees). The pen position is (0, 0) at first.
  void LineTo(int32_t x, int32_t y);
  // The pen position: where the next LineTo starts.
  TPoint PenPos() const { return penPos_; }
  // Draws the box (x1, y1, x2, y2) (the corners may come in either order; a box of no
  // width or height draws nothing): the outline is the band of Pen.Width pixels along the
  // inside of its four edges, and the brush fills what is inside the outline. With a clear
  // pen the brush fills the whole box.
  void Rectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
  // Fills `rect` with the brush and no outline; an empty or crossed rectangle fills
  // nothing, and so does a clear brush.
  void FillRect(const TRect& rect);
  // Draws the ellipse that touches the four sides of the box (x1, y1, x2, y2) (corners in
  // either order): its pixels are those of the box whose centres lie inside or on that
  // ellipse. The outline is those of its pixels that have a pixel outside the ellipse within
  // Pen.Width steps across, down or diagonally; the brush fills the others. With a clear pen
  // the brush fills them all.
  void Ellipse(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
  // Draws the closed polygon through `points`. The brush fills the pixels whose centres lie
  // inside it by the even-odd rule (a region that edges enclose an odd number of times),
  // taking point (x, y) as the top-left corner of pixel (x, y), so that the polygon through
  // the corners of a box fills the same pixels as FillRect of the box. Exactly: a pixel is
  // filled when the edges that the row through its centre meets at or left of that centre
  // are odd in number, each edge taken with its upper end and without its lower end (so a
  // centre on the outline of a simple polygon is filled on a left or top edge and not on a
  // right or bottom one; horizontal edges count for nothing). Then the pen draws the
  // edges as LineTo draws them, from each point's pixel to the next's and back to the
  // first. Fewer than 3 points fill nothing (their edges are still drawn). The pen position
  // does not change.
  void Polygon(std::span<const TPoint> points);
  void Polygon(std::initializer_list<TPoint> points) {
    Polygon(std::span<const TPoint>(points.begin(), points.size()));
  }

  // Gives the drawing context back to the surface; the next drawing takes it again.
  void Release() { taken_ = false; }
  // True from the first drawing (text or shape) until Release.
  bool Taken() const { return taken_; }
  // The surface drawn on.
  TDirectDrawSurface& Surface() const { return surface_; }

 private:
  TFontFace& Face();
  // `color` as 0x00RRGGBB; a pen line from pixel a to pixel b; Rectangle and Ellipse.
  uint32_t RgbOf(TColor color) const;
  void PenLine(TPoint a, TPoint b);
  void Box(bool ellipse, int32_t x1, int32_t y1, int32_t x2, int32_t y2);

  TDirectDrawSurface& surface_;
  bool taken_ = false;
  std::shared_ptr<TFontFace> face_;
  std::string faceName_;
  int32_t faceHeight_ = 0;
  bool faceBold_ = false;
  TPoint penPos_;
};

}  // namespace vd
