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

enum class TBrushStyle { bsSolid, bsClear };

// How text boxes are filled: in Color with bsSolid, not at all with bsClear.
struct TBrush {
  TColor Color = clWhite;
  TBrushStyle Style = TBrushStyle::bsSolid;
};

class TDirectDrawSurfaceCanvas {
 public:
  // A canvas drawing on `surface` (not owned; the surface owns its canvas).
  explicit TDirectDrawSurfaceCanvas(TDirectDrawSurface& surface);
  // Drops its hold on the font face (shared with other canvases of the same font).
  ~TDirectDrawSurfaceCanvas();
  TDirectDrawSurfaceCanvas(const TDirectDrawSurfaceCanvas&) = delete;
  TDirectDrawSurfaceCanvas& operator=(const TDirectDrawSurfaceCanvas&) = delete;

  // The fill behind the text: white and solid at first.
  TBrush Brush;
  // Name "MS Sans Serif", 8 points, clWindowText, no style at first. Colours of the
  // window system (clWindowText...) are drawn in their fixed RGB values.
  TFont Font;

  // Draws `text` with its top-left corner at (x, y), clipped to the surface. Raises
  // EInvalidOperation when no font file can be opened for Font.Name.
  void TextOut(int32_t x, int32_t y, std::string_view text);
  // The size of the box TextOut fills for `text`, in pixels.
  int32_t TextWidth(std::string_view text);
  int32_t TextHeight(std::string_view text);

  // Gives the drawing context back to the surface; the next drawing takes it again.
  void Release() { taken_ = false; }
  // True from the first drawing until Release.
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
