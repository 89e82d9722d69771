/*
 * Draws text onto a DirectDraw surface with the canvas's current Font and Brush. The surface makes
 * its canvas at the first request and keeps it. Drawing and measuring both render the text to a
 * mask through Face, so the measured sizes match what TextOut draws.
 */
#include "valdrune/text/Canvas.h"

#include <algorithm>
#include <cstdint>

#include "valdrune/graphics/Surface.h"
#include "valdrune/text/Font.h"

namespace vd {

TDirectDrawSurfaceCanvas::TDirectDrawSurfaceCanvas(TDirectDrawSurface& surface)
    : surface_(surface) {
  Font.SetSize(8);
}

TDirectDrawSurfaceCanvas::~TDirectDrawSurfaceCanvas() = default;

TDirectDrawSurfaceCanvas& TDirectDrawSurface::Canvas() {
  if (!canvas_)
    canvas_ = {new TDirectDrawSurfaceCanvas(*this), [](TDirectDrawSurfaceCanvas* c) { delete c; }};
  return *canvas_;
}

TFontFace& TDirectDrawSurfaceCanvas::Face() {
  const bool bold = Font.Style.Contains(TFontStyle::fsBold);
  // Font can be changed between calls, so its values are compared with those the face was opened
  // with; of the styles, only bold matters.
  if (!face_ || faceName_ != Font.Name || faceHeight_ != Font.Height || faceBold_ != bold) {
    face_ = TFontFace::Open(Font.Name, Font.Height, bold);
    faceName_ = Font.Name;
    faceHeight_ = Font.Height;
    faceBold_ = bold;
  }
  return *face_;
}

void TDirectDrawSurfaceCanvas::TextOut(int32_t x, int32_t y, std::string_view text) {
  TFontFace& face = Face();
  taken_ = true;
  const TTextMask& mask = face.Render(Cp1252ToUtf8(text));
  const auto pixelOf = [this](TColor color) {
    // Red is in bits 16 to 23: 0xFF8000 passes 255, 128 and 0.
    const uint32_t rgb = SystemColorToRGB(color);
    return surface_.ConvertRGB(static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8),
                               static_cast<uint8_t>(rgb));
  };
  // The background goes first, since the text is drawn over it.
  if (Brush.Style == TBrushStyle::bsSolid && mask.Width > 0) {
    const TRect box{x, y,
                    static_cast<int32_t>(std::min<int64_t>(int64_t{x} + mask.Width, INT32_MAX)),
                    static_cast<int32_t>(std::min<int64_t>(int64_t{y} + mask.Height, INT32_MAX))};
    surface_.Fill(pixelOf(Brush.Color), &box);
  }
  DrawTextMask(surface_, x, y, mask, pixelOf(Font.Color));
}

int32_t TDirectDrawSurfaceCanvas::TextWidth(std::string_view text) {
  return Face().Render(Cp1252ToUtf8(text)).Width;
}

int32_t TDirectDrawSurfaceCanvas::TextHeight(std::string_view text) {
  return Face().Render(Cp1252ToUtf8(text)).Height;
}

}  // namespace vd
