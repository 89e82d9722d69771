// `assettool preview`: a picture of what an image archive holds, so that a user can look
// instead of reading listings. Text is drawn with the engine's own surface canvas.
//
// The layout is made first, in 64 bits, from the items' settings alone (PreviewLayout.h),
// and the sheet checked against the command's budget before any picture is decoded; then
// one item at a time is decoded, drawn and let go.
#include <algorithm>
#include <optional>

#include "tools/assettool/Archives.h"
#include "tools/assettool/Budget.h"
#include "tools/assettool/Commands.h"
#include "tools/assettool/Pictures.h"
#include "tools/assettool/PreviewLayout.h"
#include "valdrune/graphics/Picture.h"
#include "valdrune/graphics/Surface.h"
#include "valdrune/images/DIB.h"
#include "valdrune/images/DXDraws.h"
#include "valdrune/text/Canvas.h"

namespace vd::tool {

namespace {

constexpr uint32_t kBackground = 0x202428;
constexpr uint32_t kFrame = 0x6A7F99;
constexpr uint32_t kTitle = 0xF0F0F0;
constexpr uint32_t kLabel = 0xB0B8C0;
// What a sheet pixel costs while the sheet is drawn (its surface: 4 bytes), while the
// picture is taken from it (8) and while that is encoded (the picture, the encoder's
// samples of an opaque picture, its output and the copy of it: up to 13).
constexpr int64_t kDrawnBytes = 4, kTakenBytes = 8, kEncodedBytes = 13;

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

  void Text(int64_t x, int64_t y, const std::string& text, uint32_t rgb) {
    if (x >= surface_.Width() || y >= surface_.Height()) return;
    canvas_->Font.Color = RgbToColor(rgb);
    canvas_->TextOut(static_cast<int32_t>(x), static_cast<int32_t>(y), text);
  }
  // Fills `r` (64-bit edges, cut to the sheet).
  void Box(int64_t l, int64_t t, int64_t r, int64_t b, uint32_t rgb) {
    const TRect cut{static_cast<int32_t>(std::clamp<int64_t>(l, 0, surface_.Width())),
                    static_cast<int32_t>(std::clamp<int64_t>(t, 0, surface_.Height())),
                    static_cast<int32_t>(std::clamp<int64_t>(r, 0, surface_.Width())),
                    static_cast<int32_t>(std::clamp<int64_t>(b, 0, surface_.Height()))};
    surface_.Fill(rgb, &cut);
  }
  void Frame(int64_t l, int64_t t, int64_t r, int64_t b, uint32_t rgb) {
    Box(l, t, r, t + 1, rgb);
    Box(l, b - 1, r, b, rgb);
    Box(l, t, l + 1, b, rgb);
    Box(r - 1, t, r, b, rgb);
  }
  // Draws `cell` of the picture `reader` reads at (x, y), each pixel `zoom` x `zoom`, over
  // a checkerboard where the colour is `key`. Only what lands on the sheet is read.
  void Pattern(int64_t x, int64_t y, const TPixelReader& reader, const TRect& cell, int64_t zoom,
               std::optional<uint32_t> key) {
    const int64_t visibleW = (surface_.Width() - x + zoom - 1) / zoom;
    const int64_t visibleH = (surface_.Height() - y + zoom - 1) / zoom;
    const int32_t w = static_cast<int32_t>(std::min<int64_t>(cell.Width(), visibleW));
    const int32_t h = static_cast<int32_t>(std::min<int64_t>(cell.Height(), visibleH));
    if (w <= 0 || h <= 0) return;
    std::vector<uint32_t> row(static_cast<size_t>(w));
    for (int32_t py = 0; py < h; ++py) {
      reader.Read(TRect{cell.Left, cell.Top + py, cell.Left + w, cell.Top + py + 1}, row.data());
      for (int32_t px = 0; px < w; ++px) {
        const uint32_t p = row[static_cast<size_t>(px)] & 0xFFFFFF;
        const auto dx = static_cast<int32_t>(x + px * zoom),
                   dy = static_cast<int32_t>(y + py * zoom);
        for (int32_t sy = 0; sy < zoom; ++sy)
          for (int32_t sx = 0; sx < zoom; ++sx) {
            const bool light = (((dx + sx) / 4) + ((dy + sy) / 4)) % 2 == 0;
            const uint32_t rgb = key && p == *key ? (light ? 0xD8D8D8 : 0xA8A8A8) : p;
            surface_.SetPixel(dx + sx, dy + sy, rgb);
          }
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

std::string TitleOf(int32_t index, const TPictureCollectionItem& item, const TPreviewGrid& g) {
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

void PreviewImages(const std::string& file, const std::string& out) {
  TPictureCollection list;
  LoadArchive(file, list);
  TToolBudget budget = CommandBudget(list);

  // A first sheet only to measure text; the real one once the layout is known.
  TSheet measure(1, 1);
  const int32_t lineH = measure.TextHeight();
  const int32_t labelW = measure.TextWidth("0000");
  std::vector<std::string> titles;
  std::vector<TPreviewItemSize> sizes;
  for (int32_t i = 0; i < list.Count(); ++i) {
    const TPictureCollectionItem& item = *list.Items(i);
    TPreviewGrid grid =
        PreviewGridOf(item.Picture()->Width(), item.Picture()->Height(), item.PatternWidth,
                      item.PatternHeight, item.SkipWidth, item.SkipHeight);
    std::string title = TitleOf(i, item, grid);
    if (grid.Count() > 0 &&
        int64_t{item.Picture()->Width()} * item.Picture()->Height() > kMaxPngPixels) {
      title += "  - too large to draw";
      grid = TPreviewGrid{};
    }
    sizes.push_back({grid, measure.TextWidth(title)});
    titles.push_back(std::move(title));
  }
  const TPreviewLayout layout = LayOutPreview(sizes, lineH, labelW);
  if (layout.Height > budget.Left() / kEncodedBytes / layout.Width)
    throw EOutOfMemory(Format("%s: %s (a contact sheet of %d x %d pixels)",
                              {file, msg::OutOfMemory, layout.Width, layout.Height}));
  const int64_t pixels = layout.Width * layout.Height;

  TRgbaImage picture;
  {
    const TBudgetHold drawing(budget, pixels * kDrawnBytes);
    TSheet sheet(static_cast<int32_t>(layout.Width), static_cast<int32_t>(layout.Height));
    for (int32_t i = 0; i < list.Count(); ++i) {
      const TPreviewItemBox& box = layout.Items[static_cast<size_t>(i)];
      const TPreviewGrid& grid = sizes[static_cast<size_t>(i)].Grid;
      sheet.Text(kPreviewMargin, box.Top, titles[static_cast<size_t>(i)], kTitle);
      if (grid.Count() == 0) continue;
      const TPictureCollectionItem& item = *list.Items(i);
      const TGraphic& graphic = *item.Picture()->Graphic();
      std::optional<uint32_t> key;
      if (item.Transparent) key = ColorToRgb(item.TransparentColor());
      ForItem(file, i, [&] {
        const TBudgetHold decoding(budget, PictureDecodeBytes(graphic));
        const TPixelReader reader(graphic);
        const int64_t w = grid.Width * box.Zoom, h = grid.Height * box.Zoom;
        for (int64_t k = 0; k < grid.Count(); ++k) {
          const int64_t x = box.CellX(k), top = box.CellY(k, lineH);
          if (top >= layout.Height) break;
          sheet.Frame(x, top, x + w + 2, top + h + 2, kFrame);
          sheet.Pattern(x + 1, top + 1, reader, grid.Cell(k), box.Zoom, key);
          sheet.Text(x, top + h + 2, Format("%d", {k}), kLabel);
        }
      });
    }
    const TBudgetHold taking(budget, pixels * (kTakenBytes - kDrawnBytes));
    picture = sheet.Take();
  }
  std::vector<uint8_t> png;
  {
    const TBudgetHold encoding(budget, pixels * kEncodedBytes);  // fits: checked above
    png = WritePng(picture);
  }
  TOutputFolder folder(std::filesystem::path(out).parent_path().empty()
                           ? std::filesystem::path(".")
                           : std::filesystem::path(out).parent_path());
  folder.Write(std::filesystem::path(out).filename().string(), png);
}

}  // namespace vd::tool
