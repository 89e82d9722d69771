// `assettool preview`: a picture of what an image archive holds, so that a user can look
// instead of reading listings. Text is drawn with the engine's own surface canvas.
#include <algorithm>
#include <optional>

#include "tools/assettool/Archives.h"
#include "tools/assettool/Commands.h"
#include "tools/assettool/Pictures.h"
#include "valdrune/graphics/Picture.h"
#include "valdrune/graphics/Surface.h"
#include "valdrune/images/DIB.h"
#include "valdrune/images/DXDraws.h"
#include "valdrune/text/Canvas.h"

namespace vd::tool {

namespace {

constexpr int32_t kMargin = 8;
constexpr int32_t kGap = 6;
constexpr int32_t kMinSheetWidth = 640;
constexpr int32_t kMaxSheetWidth = 4096;
constexpr uint32_t kBackground = 0x202428;
constexpr uint32_t kFrame = 0x6A7F99;
constexpr uint32_t kTitle = 0xF0F0F0;
constexpr uint32_t kLabel = 0xB0B8C0;

// The patterns of an item in picture coordinates, as the image list cuts them (the whole
// picture when the pattern size is the picture's, otherwise the full cells of the grid).
struct TGrid {
  int32_t Cols = 0, Rows = 0, Width = 0, Height = 0, PitchX = 0, PitchY = 0;
  int32_t Count() const { return Cols * Rows; }
  // Patterns are numbered row by row. With Cols 4 and PitchX 34, k = 5 is column 1 of row 1, so x
  // is 34. Cols must not be 0 here, since k is divided by it.
  TRect Cell(int32_t k) const {
    const int32_t x = k % Cols * PitchX, y = k / Cols * PitchY;
    return TRect{x, y, x + Width, y + Height};
  }
};

TGrid GridOf(const TPictureCollectionItem& item) {
  TGrid g;
  const int32_t picW = item.Picture()->Width(), picH = item.Picture()->Height();
  g.Width = item.Width();
  g.Height = item.Height();
  // An early return leaves Cols and Rows at 0, which PreviewImages takes as "title only".
  if (picW <= 0 || picH <= 0 || g.Width <= 0 || g.Height <= 0) return g;
  if (g.Width == picW && g.Height == picH) {
    g.Cols = g.Rows = 1;
    g.PitchX = picW, g.PitchY = picH;
    return g;
  }
  g.PitchX = g.Width + item.SkipWidth;
  g.PitchY = g.Height + item.SkipHeight;
  if (g.PitchX <= 0 || g.PitchY <= 0) return g;
  // The last cell needs no skip after it, so one skip is added to the picture's side. A width of
  // 100 with patterns of 32 and a skip of 2 gives (100 + 2) / 34 = 3 columns, the third ending
  // exactly at 100.
  g.Cols = std::max(0, (picW + item.SkipWidth) / g.PitchX);
  g.Rows = std::max(0, (picH + item.SkipHeight) / g.PitchY);
  if (g.Cols == 0 || g.Rows == 0) g.Cols = g.Rows = 0;
  return g;
}

// Small patterns are drawn larger, so that a 1 x 1 dot can be seen.
int32_t ZoomOf(const TGrid& g) {
  // The longer side decides: 1 x 1 gives 32, cut to 4; 10 x 12 gives 2; 40 x 8 gives 0, raised to
  // 1.
  return std::clamp(32 / std::max({g.Width, g.Height, 1}), 1, 4);
}

// Filled in two passes by PreviewImages: title, grid, pixels and cell size first, then PerRow, Top
// and Height, which depend on the final sheet width. Pixels stays empty when the grid has no
// cells.
struct TItemLayout {
  std::string Title;
  TGrid Grid;
  TRgbaImage Pixels;
  int32_t Zoom = 1, CellW = 0, CellH = 0, PerRow = 1, Top = 0, Height = 0;
};

// The drawing surface of a contact sheet. Text goes through the surface's canvas, while boxes and
// patterns are written to the surface directly. Take comes last, because it releases the canvas.
class TSheet {
 public:
  TSheet(int32_t width, int32_t height) {
    surface_.SetSize(width, height, TSurfacePixelFormat::XRGB8888, true);
    surface_.Fill(kBackground);
    canvas_ = &surface_.Canvas();
    canvas_->Brush.Style = TBrushStyle::bsClear;
    canvas_->Font.Name = "DejaVu Sans";
    canvas_->Font.Height = -11;
  }

  void Text(int32_t x, int32_t y, const std::string& text, uint32_t rgb) {
    canvas_->Font.Color = RgbToColor(rgb);
    canvas_->TextOut(x, y, text);
  }
  void Box(const TRect& r, uint32_t rgb) { surface_.Fill(rgb, &r); }
  // Right and Bottom are exclusive, so the far edges are drawn at Right - 1 and Bottom - 1.
  void Frame(const TRect& r, uint32_t rgb) {
    Box({r.Left, r.Top, r.Right, r.Top + 1}, rgb);
    Box({r.Left, r.Bottom - 1, r.Right, r.Bottom}, rgb);
    Box({r.Left, r.Top, r.Left + 1, r.Bottom}, rgb);
    Box({r.Right - 1, r.Top, r.Right, r.Bottom}, rgb);
  }
  // Draws `cell` of `pixels` at (x, y), each pixel `zoom` x `zoom`, over a checkerboard.
  void Pattern(int32_t x, int32_t y, const TRgbaImage& pixels, const TRect& cell, int32_t zoom) {
    for (int32_t py = cell.Top; py < cell.Bottom; ++py)
      for (int32_t px = cell.Left; px < cell.Right; ++px) {
        const uint32_t p = pixels.At(px, py);
        const int32_t dx = x + (px - cell.Left) * zoom, dy = y + (py - cell.Top) * zoom;
        for (int32_t sy = 0; sy < zoom; ++sy)
          for (int32_t sx = 0; sx < zoom; ++sx) {
            // The squares are 4 x 4 sheet pixels at any zoom, counted from the sheet's corner
            // rather than the cell's: (8, 8) gives 2 + 2, light, and (12, 8) gives 3 + 2, dark.
            const bool light = (((dx + sx) / 4) + ((dy + sy) / 4)) % 2 == 0;
            // Nothing is blended: only alpha 0 shows the checkerboard, and any other alpha is
            // drawn at full strength.
            const uint32_t rgb = (p >> 24) ? p & 0xFFFFFF : light ? 0xD8D8D8 : 0xA8A8A8;
            surface_.SetPixel(dx + sx, dy + sy, rgb);
          }
      }
  }
  int32_t TextWidth(const std::string& text) { return canvas_->TextWidth(text); }
  int32_t TextHeight() { return canvas_->TextHeight("Ag"); }

  TRgbaImage Take() {
    canvas_->Release();
    TRgbaImage image;
    image.Width = surface_.Width();
    image.Height = surface_.Height();
    image.Pixels.resize(static_cast<size_t>(image.Width) * static_cast<size_t>(image.Height));
    // Alpha is forced to 0xFF, so WritePng finds the sheet opaque and stores it as RGB.
    for (int32_t y = 0; y < image.Height; ++y)
      for (int32_t x = 0; x < image.Width; ++x)
        image.At(x, y) = 0xFF000000u | (surface_.Pixel(x, y) & 0xFFFFFF);
    return image;
  }

 private:
  TDirectDrawSurface surface_;
  TDirectDrawSurfaceCanvas* canvas_ = nullptr;
};

std::string TitleOf(int32_t index, const TPictureCollectionItem& item, const TGrid& g) {
  const TGraphic* graphic = item.Picture()->Graphic();
  std::string text = Format("%d  %s", {index, item.Name().empty() ? "(no name)" : item.Name()});
  if (!graphic) return text + "  - no picture";
  text += Format("  %s %dx%d", {graphic->ClassName(), graphic->Width(), graphic->Height()});
  if (auto* dib = dynamic_cast<const TDIB*>(graphic)) text += Format(" %d-bit", {dib->BitCount()});
  text += Format("  pattern %dx%d", {g.Width, g.Height});
  if (item.SkipWidth || item.SkipHeight)
    text += Format(" skip %dx%d", {item.SkipWidth, item.SkipHeight});
  text += Format("  grid %d x %d = %d", {g.Cols, g.Rows, g.Count()});
  if (item.Transparent) text += "  keyed";
  return text;
}

}  // namespace

// Works in three passes: measure every item, place the items below each other, then draw. The
// output folder is opened only after drawing, so a failure before that leaves it untouched.
void PreviewImages(const std::string& file, const std::string& out) {
  TPictureCollection list;
  LoadArchive(file, list);

  // A first sheet only to measure text; the real one once the layout is known.
  TSheet measure(1, 1);
  const int32_t lineH = measure.TextHeight();
  // Room for a four-digit pattern number, so that the labels under very narrow patterns do not run
  // into each other.
  const int32_t labelW = measure.TextWidth("0000");
  std::vector<TItemLayout> items(static_cast<size_t>(list.Count()));
  int32_t sheetW = kMinSheetWidth;
  for (int32_t i = 0; i < list.Count(); ++i) {
    const TPictureCollectionItem& item = *list.Items(i);
    TItemLayout& l = items[static_cast<size_t>(i)];
    l.Grid = GridOf(item);
    l.Title = TitleOf(i, item, l.Grid);
    // A long title may widen the sheet beyond kMaxSheetWidth; that cap applies only to the width
    // asked for by rows of patterns.
    sheetW = std::max(sheetW, measure.TextWidth(l.Title) + 2 * kMargin);
    if (l.Grid.Count() == 0) continue;
    const TGraphic& graphic = *item.Picture()->Graphic();
    if (int64_t{graphic.Width()} * graphic.Height() > kMaxPngPixels) {
      l.Title += "  - too large to draw";
      // Emptying the grid makes the later passes give this item a title line and no cells. The
      // title was built before, so it still tells the real grid.
      l.Grid = TGrid{};
      continue;
    }
    std::optional<uint32_t> key;
    if (item.Transparent) key = ColorToRgb(item.TransparentColor());
    l.Pixels = RgbaOf(graphic, key);
    l.Zoom = ZoomOf(l.Grid);
    // The 2 is the frame, one pixel on each side: a 16 x 16 pattern at zoom 2 takes 34 pixels, or
    // labelW if that is wider. The height also holds the label line.
    l.CellW = std::max(l.Grid.Width * l.Zoom + 2, labelW);
    l.CellH = l.Grid.Height * l.Zoom + 2 + lineH;
    sheetW =
        std::max(sheetW, std::min(kMaxSheetWidth, 2 * kMargin + l.Grid.Cols * (l.CellW + kGap)));
  }
  int32_t y = kMargin;
  for (TItemLayout& l : items) {
    l.Top = y;
    // The last cell of a row needs no gap, hence the added kGap: a 640 sheet with cells of 34
    // holds (640 - 16 + 6) / 40 = 15. At least one is placed, even if it is wider than the sheet.
    l.PerRow = std::max(1, (sheetW - 2 * kMargin + kGap) / std::max(1, l.CellW + kGap));
    if (l.Grid.Cols > 0) l.PerRow = std::min(l.PerRow, l.Grid.Cols);
    // Rounds up: 20 patterns at 15 per row take (20 + 14) / 15 = 2 rows.
    const int32_t rows = l.Grid.Count() == 0 ? 0 : (l.Grid.Count() + l.PerRow - 1) / l.PerRow;
    l.Height = lineH + 4 + rows * (l.CellH + kGap);
    y += l.Height + kGap;
  }

  if (int64_t{sheetW} * (y + kMargin) > kMaxPngPixels) throw EOutOfMemory(msg::OutOfMemory);
  // An archive without items leaves y at kMargin and gives an empty sheet of 640 x 16.
  TSheet sheet(sheetW, std::max(y + kMargin, 2 * kMargin));
  for (const TItemLayout& l : items) {
    sheet.Text(kMargin, l.Top, l.Title, kTitle);
    // Two different wraps meet here: the place on the sheet follows PerRow, while Cell(k) finds
    // the pattern in its picture by Cols. They differ when a picture's row is too wide for the
    // sheet.
    for (int32_t k = 0; k < l.Grid.Count(); ++k) {
      const int32_t x = kMargin + k % l.PerRow * (l.CellW + kGap);
      const int32_t top = l.Top + lineH + 4 + k / l.PerRow * (l.CellH + kGap);
      const int32_t w = l.Grid.Width * l.Zoom, h = l.Grid.Height * l.Zoom;
      sheet.Frame({x, top, x + w + 2, top + h + 2}, kFrame);
      sheet.Pattern(x + 1, top + 1, l.Pixels, l.Grid.Cell(k), l.Zoom);
      sheet.Text(x, top + h + 2, Format("%d", {k}), kLabel);
    }
  }
  // A bare name such as "sheet.png" has an empty parent path, so the current folder is named
  // explicitly.
  TOutputFolder folder(std::filesystem::path(out).parent_path().empty()
                           ? std::filesystem::path(".")
                           : std::filesystem::path(out).parent_path());
  folder.Write(std::filesystem::path(out).filename().string(), WritePng(sheet.Take()));
}

}  // namespace vd::tool
