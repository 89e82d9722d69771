#include "tools/assettool/PreviewLayout.h"

#include <algorithm>

namespace vd::tool {

namespace {
constexpr int64_t kMinSheetWidth = 640;
constexpr int64_t kMaxSheetWidth = 4096;

// Small patterns are drawn larger, so that a 1 x 1 dot can be seen.
int64_t ZoomOf(const TPreviewGrid& g) {
  return std::clamp<int64_t>(32 / std::max<int64_t>({g.Width, g.Height, 1}), 1, 4);
}
}  // namespace

TRect TPreviewGrid::Cell(int64_t k) const {
  const int64_t x = k % Cols * PitchX, y = k / Cols * PitchY;
  return TRect{static_cast<int32_t>(x), static_cast<int32_t>(y), static_cast<int32_t>(x + Width),
               static_cast<int32_t>(y + Height)};
}

TPreviewGrid PreviewGridOf(int32_t picW, int32_t picH, int32_t patternW, int32_t patternH,
                           int32_t skipW, int32_t skipH) {
  TPreviewGrid g;
  g.Width = patternW > 0 ? patternW : picW;
  g.Height = patternH > 0 ? patternH : picH;
  if (picW <= 0 || picH <= 0 || g.Width <= 0 || g.Height <= 0) return g;
  if (g.Width == picW && g.Height == picH) {
    g.Cols = g.Rows = 1;
    g.PitchX = picW, g.PitchY = picH;
    return g;
  }
  g.PitchX = g.Width + skipW;
  g.PitchY = g.Height + skipH;
  if (g.PitchX <= 0 || g.PitchY <= 0) return g;
  g.Cols = std::max<int64_t>(0, (int64_t{picW} + skipW) / g.PitchX);
  g.Rows = std::max<int64_t>(0, (int64_t{picH} + skipH) / g.PitchY);
  if (g.Cols == 0 || g.Rows == 0) g.Cols = g.Rows = 0;
  return g;
}

int64_t TPreviewItemBox::CellX(int64_t k) const {
  return kPreviewMargin + k % PerRow * (CellW + kPreviewGap);
}

int64_t TPreviewItemBox::CellY(int64_t k, int64_t lineH) const {
  return Top + lineH + 4 + k / PerRow * (CellH + kPreviewGap);
}

TPreviewLayout LayOutPreview(const std::vector<TPreviewItemSize>& items, int64_t lineH,
                             int64_t labelW) {
  // Every figure below is bounded: sides of at most 2^31 pixels, zoomed at most 4 times,
  // grids of at most 2^62 cells; heights saturate at kFar (2^60, far past any sheet), so
  // that sums over the items cannot overflow.
  constexpr int64_t kFar = int64_t{1} << 60;
  TPreviewLayout layout;
  layout.Width = kMinSheetWidth;
  layout.Items.resize(items.size());
  for (size_t i = 0; i < items.size(); ++i) {
    const TPreviewGrid& g = items[i].Grid;
    TPreviewItemBox& box = layout.Items[i];
    layout.Width = std::max(layout.Width, items[i].TitleWidth + 2 * kPreviewMargin);
    if (g.Count() == 0) continue;
    box.Zoom = ZoomOf(g);
    box.CellW = std::max(g.Width * box.Zoom + 2, labelW);
    box.CellH = g.Height * box.Zoom + 2 + lineH;
    // A row of every column, when that is under the widest sheet.
    const int64_t row = g.Cols > kMaxSheetWidth ? kFar : g.Cols * (box.CellW + kPreviewGap);
    layout.Width = std::max(layout.Width, std::min(kMaxSheetWidth, 2 * kPreviewMargin + row));
  }
  int64_t y = kPreviewMargin;
  for (size_t i = 0; i < items.size(); ++i) {
    const TPreviewGrid& g = items[i].Grid;
    TPreviewItemBox& box = layout.Items[i];
    box.Top = y;
    box.PerRow = std::max<int64_t>(1, (layout.Width - 2 * kPreviewMargin + kPreviewGap) /
                                          std::max<int64_t>(1, box.CellW + kPreviewGap));
    if (g.Cols > 0) box.PerRow = std::min(box.PerRow, g.Cols);
    const int64_t rows = g.Count() == 0 ? 0 : (g.Count() + box.PerRow - 1) / box.PerRow;
    // rows * (CellH + gap) stays below 2^62 or is taken as far.
    const int64_t pitch = box.CellH + kPreviewGap;
    box.Height = rows > kFar / pitch ? kFar : lineH + 4 + rows * pitch;
    y = std::min(kFar, y + box.Height + kPreviewGap);
  }
  layout.Height = std::max(y + kPreviewMargin, 2 * kPreviewMargin);
  return layout;
}

}  // namespace vd::tool
