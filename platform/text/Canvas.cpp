#include "valdrune/text/Canvas.h"

#include <algorithm>
#include <cstdint>

#include "Paint.h"
#include "Shapes.h"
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
  if (mask.Width > 0)
    FillRect({x, y, static_cast<int32_t>(std::min<int64_t>(int64_t{x} + mask.Width, INT32_MAX)),
              static_cast<int32_t>(std::min<int64_t>(int64_t{y} + mask.Height, INT32_MAX))});
  const uint32_t rgb = RgbOf(Font.Color);
  DrawTextMask(surface_, x, y, mask,
               surface_.ConvertRGB(static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8),
                                   static_cast<uint8_t>(rgb)));
}

int32_t TDirectDrawSurfaceCanvas::TextWidth(std::string_view text) {
  return Face().Render(Cp1252ToUtf8(text)).Width;
}

int32_t TDirectDrawSurfaceCanvas::TextHeight(std::string_view text) {
  return Face().Render(Cp1252ToUtf8(text)).Height;
}

uint32_t TDirectDrawSurfaceCanvas::RgbOf(TColor color) const {
  return SystemColorToRGB(color);
}

void TDirectDrawSurfaceCanvas::PenLine(TPoint a, TPoint b) {
  if (Pen.Style == TPenStyle::psClear) return;
  TSurfacePaint pen(surface_, RgbOf(Pen.Color), 255);
  const TRect clip{0, 0, surface_.Width(), surface_.Height()};
  if (Pen.Width <= 1)
    shapes::ThinLine(a, b, clip, pen);
  else
    shapes::WideLine(a, b, Pen.Width, clip, pen);
}

void TDirectDrawSurfaceCanvas::LineTo(int32_t x, int32_t y) {
  taken_ = true;
  PenLine(penPos_, {x, y});
  penPos_ = {x, y};
}

void TDirectDrawSurfaceCanvas::FillRect(const TRect& rect) {
  taken_ = true;
  if (Brush.Style == TBrushStyle::bsClear) return;
  TSurfacePaint brush(surface_, RgbOf(Brush.Color), Brush.Alpha);
  shapes::BoxShape(shapes::TBoxShape::Rectangle, rect, 1,
                   {0, 0, surface_.Width(), surface_.Height()}, &brush, nullptr);
}

void TDirectDrawSurfaceCanvas::Box(bool ellipse, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  taken_ = true;
  TSurfacePaint brush(surface_, RgbOf(Brush.Color), Brush.Alpha);
  TSurfacePaint pen(surface_, RgbOf(Pen.Color), 255);
  const bool filled = Brush.Style == TBrushStyle::bsSolid;
  const bool outlined = Pen.Style == TPenStyle::psSolid;
  shapes::BoxShape(ellipse ? shapes::TBoxShape::Ellipse : shapes::TBoxShape::Rectangle,
                   {std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)},
                   Pen.Width, {0, 0, surface_.Width(), surface_.Height()},
                   filled ? &brush : nullptr, outlined ? &pen : nullptr);
}

void TDirectDrawSurfaceCanvas::Rectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  Box(false, x1, y1, x2, y2);
}

void TDirectDrawSurfaceCanvas::Ellipse(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  Box(true, x1, y1, x2, y2);
}

void TDirectDrawSurfaceCanvas::Polygon(std::span<const TPoint> points) {
  taken_ = true;
  if (Brush.Style == TBrushStyle::bsSolid) {
    TSurfacePaint brush(surface_, RgbOf(Brush.Color), Brush.Alpha);
    shapes::FillPolygon(points, {0, 0, surface_.Width(), surface_.Height()}, brush);
  }
  for (size_t i = 0; i < points.size(); ++i) PenLine(points[i], points[(i + 1) % points.size()]);
}

}  // namespace vd
