// PreviewLayout: where `preview` puts each item and pattern on its contact sheet. Pure
// arithmetic on the items' settings, in 64 bits, so that any archive's numbers lay out or
// are refused before a pixel is decoded.
#pragma once

#include <cstdint>
#include <vector>

#include "valdrune/core/Types.h"

namespace vd::tool {

// The patterns of an item in picture coordinates, as the image list cuts them: the whole
// picture when the pattern size is the picture's, otherwise the full cells of the grid.
struct TPreviewGrid {
  int64_t Cols = 0, Rows = 0, Width = 0, Height = 0, PitchX = 0, PitchY = 0;
  int64_t Count() const { return Cols * Rows; }
  // Pattern `k` (0 <= k < Count()), which lies inside the picture.
  TRect Cell(int64_t k) const;
};

// The grid of a picture of picW x picH pixels cut with an item's settings (pattern sizes of
// 0 or less meaning the picture's).
TPreviewGrid PreviewGridOf(int32_t picW, int32_t picH, int32_t patternW, int32_t patternH,
                           int32_t skipW, int32_t skipH);

// What the layout needs of one item: its grid (none for an item not drawn) and the width
// of its title line in pixels.
struct TPreviewItemSize {
  TPreviewGrid Grid;
  int64_t TitleWidth = 0;
};

// Where one item goes: its title at (kPreviewMargin, Top), its patterns in rows of PerRow
// cells of CellW x CellH (frame and label), each pixel drawn Zoom x Zoom.
struct TPreviewItemBox {
  int64_t Zoom = 1, CellW = 0, CellH = 0, PerRow = 1, Top = 0, Height = 0;
  // The top-left corner of pattern `k`'s frame.
  int64_t CellX(int64_t k) const;
  int64_t CellY(int64_t k, int64_t lineH) const;
};

struct TPreviewLayout {
  int64_t Width = 0, Height = 0;
  std::vector<TPreviewItemBox> Items;
};

constexpr int64_t kPreviewMargin = 8;
constexpr int64_t kPreviewGap = 6;

// Lays out the items, text `lineH` pixels high and pattern labels `labelW` wide. The sheet
// is at least 640 pixels wide and grows to fit the widest title and up to 4096 pixels to
// fit a row of patterns.
TPreviewLayout LayOutPreview(const std::vector<TPreviewItemSize>& items, int64_t lineH,
                             int64_t labelW);

}  // namespace vd::tool
