// The asset tool's contact-sheet layout: the input is a list of items (picture and pattern
// sizes, skips and title widths as any archive may hold them) and the text sizes. The
// layout must be reached without overflow (the sanitizers watch), and hold: each grid is
// the largest that fits its picture, with every cell inside it; each item's cells lie in
// its box, in order, and fit the sheet's width whenever one cell does.
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/Fuzz.h"
#include "tools/assettool/PreviewLayout.h"

using namespace vd;
using namespace vd::tool;

namespace {

// Reads little-endian values from the input, zeros past its end.
struct TInput {
  const uint8_t* data;
  size_t size, at = 0;
  template <class T>
  T Next() {
    T v{};
    uint8_t b[sizeof(T)] = {};
    for (size_t i = 0; i < sizeof(T) && at < size; ++i) b[i] = data[at++];
    std::memcpy(&v, b, sizeof(T));
    return v;
  }
};

constexpr int64_t kSaturated = int64_t{1} << 59;

void CheckGrid(const TPreviewGrid& g, int32_t picW, int32_t picH) {
  if (g.Count() == 0) return;
  fuzz::Check(g.Cols > 0 && g.Rows > 0 && g.Width > 0 && g.Height > 0, "an empty grid has cells");
  if (g.Cols == 1 && g.Rows == 1 && g.Width == picW && g.Height == picH) return;  // whole
  // The largest grid that fits: one more column or row would leave the picture.
  fuzz::Check((g.Cols - 1) * g.PitchX + g.Width <= picW, "the last column leaves the picture");
  fuzz::Check(g.Cols * g.PitchX + g.Width > picW, "a column that fits is left out");
  fuzz::Check((g.Rows - 1) * g.PitchY + g.Height <= picH, "the last row leaves the picture");
  fuzz::Check(g.Rows * g.PitchY + g.Height > picH, "a row that fits is left out");
  for (const int64_t k : {int64_t{0}, g.Cols - 1, g.Count() - 1}) {
    const TRect c = g.Cell(k);
    fuzz::Check(c.Left >= 0 && c.Top >= 0 && c.Right <= picW && c.Bottom <= picH,
                "a cell leaves the picture");
    fuzz::Check(c.Width() == g.Width && c.Height() == g.Height, "a cell of another size");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TInput in{data, size};
  const int64_t lineH = in.Next<uint8_t>() % 64 + 1;
  const int64_t labelW = in.Next<uint8_t>() % 64 + 1;
  std::vector<TPreviewItemSize> items;
  while (in.at < size && items.size() < 64) {
    const auto picW = in.Next<int32_t>(), picH = in.Next<int32_t>();
    const auto pw = in.Next<int32_t>(), ph = in.Next<int32_t>();
    const auto sw = in.Next<int32_t>(), sh = in.Next<int32_t>();
    const TPreviewGrid g = PreviewGridOf(picW, picH, pw, ph, sw, sh);
    CheckGrid(g, picW, picH);
    items.push_back({g, in.Next<uint16_t>()});
  }
  const TPreviewLayout layout = LayOutPreview(items, lineH, labelW);
  fuzz::Check(layout.Items.size() == items.size(), "an item without a box");
  fuzz::Check(layout.Width >= 640 && layout.Height >= 16, "a sheet under its least size");
  int64_t top = 0;
  for (size_t i = 0; i < items.size(); ++i) {
    const TPreviewItemBox& box = layout.Items[i];
    const TPreviewGrid& g = items[i].Grid;
    fuzz::Check(box.Top >= top, "items out of order");
    top = box.Top;
    if (layout.Width < kSaturated)
      fuzz::Check(items[i].TitleWidth + 16 <= layout.Width, "a title wider than the sheet");
    if (g.Count() == 0 || box.Top + box.Height >= kSaturated) continue;
    fuzz::Check(box.PerRow >= 1 && box.PerRow <= g.Cols, "a row of more cells than columns");
    fuzz::Check(box.Top + box.Height <= layout.Height, "an item below the sheet");
    for (const int64_t k : {int64_t{0}, box.PerRow - 1, g.Count() - 1}) {
      const int64_t x = box.CellX(k), y = box.CellY(k, lineH);
      fuzz::Check(y + box.CellH <= box.Top + box.Height, "a cell below its item");
      fuzz::Check(y > box.Top, "a cell over its title");
      if (box.CellW + 2 * kPreviewMargin <= layout.Width)
        fuzz::Check(x + box.CellW <= layout.Width - kPreviewMargin, "a cell past the sheet's edge");
      fuzz::Check(box.CellW >= g.Width * box.Zoom + 2 && box.CellH >= g.Height * box.Zoom + 2,
                  "a cell smaller than its pattern");
    }
  }
  return 0;
}
