// Canvas: the text canvas of a drawing surface (TDirectDrawSurfaceCanvas).
//
// Text is 8-bit Windows-1252, drawn with its top-left corner at the given point in
// Font.Color; with a clear brush only the letters are drawn, with a solid brush the text's
// box is filled with Brush.Color first. The canvas takes the surface's drawing context
// when it first draws and holds it until Release, which must come before the surface is
// presented.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "valdrune/core/Types.h"
#include "valdrune/window/Controls.h"

namespace vd {

class TDirectDrawSurface;
class TFontFace;

// bsSolid fills the text's box with the brush colour first; bsClear draws only the letters.
enum class TBrushStyle { bsSolid, bsClear };

// How text boxes are filled: in Color with bsSolid, not at all with bsClear.
struct TBrush {
  TColor Color = clWhite;                    // any TColor (window colours by their RGB)
  TBrushStyle Style = TBrushStyle::bsSolid;  // solid at first
};

// The text canvas of one surface: Windows-1252 text in Font, on a box filled by Brush.
class TDirectDrawSurfaceCanvas {
 public:
  // A canvas drawing on `surface` (kept by reference, not owned: it must outlive the
  // canvas). TDirectDrawSurface::Canvas() makes the one a surface owns.
  explicit TDirectDrawSurfaceCanvas(TDirectDrawSurface& surface);
  // Drops its hold on the font face (shared with other canvases of the same font).
  ~TDirectDrawSurfaceCanvas();
  TDirectDrawSurfaceCanvas(const TDirectDrawSurfaceCanvas&) = delete;
  TDirectDrawSurfaceCanvas& operator=(const TDirectDrawSurfaceCanvas&) = delete;

  // The fill behind the text: white and solid at first.
  TBrush Brush;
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

  // Gives the drawing context back to the surface; the next drawing takes it again.
  void Release() { taken_ = false; }
  // True from the first TextOut until Release.
  bool Taken() const { return taken_; }
  // The surface drawn on.
  TDirectDrawSurface& Surface() const { return surface_; }

 private:
  TFontFace& Face();

  TDirectDrawSurface& surface_;
  bool taken_ = false;
  std::shared_ptr<TFontFace> face_;
  std::string faceName_;
  int32_t faceHeight_ = 0;
  bool faceBold_ = false;
};

}  // namespace vd
