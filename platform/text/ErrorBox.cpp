/*
 * Measures, paints and runs a modal message box inside a window, with a title bar, wrapped text
 * and an OK button. Layout does the measuring for both LayoutErrorBox and DrawErrorBox, so a
 * layout asked for on its own follows the same rules as the painted one. RunErrorBox draws once
 * into an off-screen surface, presents it, and tests mouse clicks against the button rectangle
 * that the drawing returned. It then holds the caller in an event loop until the box is dismissed,
 * presenting the same picture again when the window is exposed.
 */
#include "valdrune/text/ErrorBox.h"

#include <algorithm>
#include <exception>

#include "valdrune/backend/Backend.h"
#include "valdrune/graphics/Surface.h"
#include "valdrune/text/Canvas.h"
#include "valdrune/window/KeyCodes.h"

namespace vd {

namespace {

constexpr int32_t kOutside = 8;  // the least room left around the box
constexpr int32_t kMargin = 12;  // inside the box, around the message and the button
constexpr int32_t kButtonWidth = 75;
constexpr int32_t kMinBoxWidth = 180;
constexpr TColor kBackdrop = RGB(64, 64, 64);
constexpr TColor kTitleColor = RGB(0, 0, 128);

// Breaks `text` into lines no wider than `maxWidth`: at line feeds, then between words,
// and inside a word only when the word alone is too wide.
std::vector<std::string> Wrap(TDirectDrawSurfaceCanvas& c, const std::string& text,
                              int32_t maxWidth) {
  std::vector<std::string> lines;
  size_t start = 0;
  // The comparison is <= so that the end of the text still counts as a paragraph: empty text
  // yields one empty line, and "a\n" yields "a" and an empty line.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string paragraph = text.substr(start, end - start);
    if (!paragraph.empty() && paragraph.back() == '\r') paragraph.pop_back();
    std::string line;
    size_t i = 0;
    // Words are added greedily. A double space gives an empty word, which keeps the extra space
    // inside a line, while spaces at the start of a paragraph vanish because an empty line takes
    // the word without a separator.
    while (i < paragraph.size()) {
      size_t wordEnd = paragraph.find(' ', i);
      if (wordEnd == std::string::npos) wordEnd = paragraph.size();
      std::string word = paragraph.substr(i, wordEnd - i);
      std::string joined = line.empty() ? word : line + " " + word;
      if (c.TextWidth(joined) <= maxWidth) {
        line = joined;
      } else {
        if (!line.empty()) lines.push_back(line);
        line.clear();
        // A word wider than the line goes in pieces.
        while (c.TextWidth(word) > maxWidth && word.size() > 1) {
          // Each piece takes at least one byte, so the loop ends even when a single character is
          // wider than the line.
          size_t n = word.size() - 1;
          while (n > 1 && c.TextWidth(word.substr(0, n)) > maxWidth) --n;
          lines.push_back(word.substr(0, n));
          word.erase(0, n);
        }
        // What is left of the word opens the next line, so the following words can still join it.
        line = word;
      }
      i = wordEnd + 1;
    }
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

// The canvas has one font for measuring and drawing alike, so this must run before either whenever
// the weight or colour changes. The clear brush keeps the fill behind the letters.
void PrepareFont(TDirectDrawSurfaceCanvas& c, TColor color, bool bold) {
  c.Font.Name = "MS Sans Serif";
  c.Font.Height = -13;
  c.Font.Color = color;
  c.Font.Style = bold ? TFontStyles{TFontStyle::fsBold} : TFontStyles{};
  c.Brush.Style = TBrushStyle::bsClear;
}

TErrorBoxLayout Layout(TDirectDrawSurfaceCanvas& c, int32_t width, int32_t height,
                       const std::string& caption, const std::string& text) {
  TErrorBoxLayout l;
  PrepareFont(c, clWindowText, false);
  // At least 1, because the height is divided by it below.
  l.LineHeight = std::max(c.TextHeight("Mg"), 1);
  const int32_t maxText = std::max(width - 2 * kOutside - 2 * kMargin, 1);
  l.Lines = Wrap(c, text, maxText);
  int32_t textWidth = 0;
  for (const auto& line : l.Lines) textWidth = std::max(textWidth, c.TextWidth(line));
  PrepareFont(c, clWhite, true);
  const int32_t titleHeight = c.TextHeight("Mg") + 6;
  const int32_t captionWidth = c.TextWidth(caption) + 2 * 6;
  const int32_t buttonHeight = l.LineHeight + 10;

  // Lines that do not fit the window's height are left out.
  const int32_t fixed = titleHeight + 3 * kMargin + buttonHeight + 2;
  const int32_t room = std::max((height - 2 * kOutside - fixed) / l.LineHeight, 1);
  if (static_cast<int32_t>(l.Lines.size()) > room) l.Lines.resize(static_cast<size_t>(room));

  int32_t boxW =
      std::max({textWidth + 2 * kMargin, captionWidth, kButtonWidth + 2 * kMargin, kMinBoxWidth}) +
      2;
  // The window's width wins over the minimum box width and the caption.
  boxW = std::min(boxW, width - 2 * kOutside);
  const int32_t boxH = fixed + static_cast<int32_t>(l.Lines.size()) * l.LineHeight;
  // The top stops at 0, so in a window that is too low the title bar stays visible and the lower
  // part is cut off.
  l.Box = Bounds((width - boxW) / 2, std::max((height - boxH) / 2, 0), boxW, boxH);
  l.TitleBar = Bounds(l.Box.Left + 1, l.Box.Top + 1, boxW - 2, titleHeight);
  l.Message = Bounds(l.Box.Left + 1 + kMargin, l.TitleBar.Bottom + kMargin, boxW - 2 - 2 * kMargin,
                     static_cast<int32_t>(l.Lines.size()) * l.LineHeight);
  l.Button = Bounds(l.Box.Left + (boxW - kButtonWidth) / 2, l.Message.Bottom + kMargin,
                    kButtonWidth, buttonHeight);
  return l;
}

// A one-pixel frame of `color` around the inside of `r`.
void Frame(TDirectDrawSurface& s, const TRect& r, uint32_t pixel) {
  const TRect sides[] = {{r.Left, r.Top, r.Right, r.Top + 1},
                         {r.Left, r.Bottom - 1, r.Right, r.Bottom},
                         {r.Left, r.Top, r.Left + 1, r.Bottom},
                         {r.Right - 1, r.Top, r.Right, r.Bottom}};
  for (const TRect& side : sides) s.Fill(pixel, &side);
}

// The right and bottom edges lie outside, as in Bounds: a button at 10 that is 75 wide covers x
// from 10 to 84.
bool Inside(const TRect& r, int32_t x, int32_t y) {
  return x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom;
}

}  // namespace

TErrorBoxLayout LayoutErrorBox(int32_t width, int32_t height, const std::string& caption,
                               const std::string& text) {
  // Text is measured through a canvas, and a canvas needs a surface. One pixel is enough, since
  // the window's size comes from the arguments.
  TDirectDrawSurface scratch;
  scratch.SetSize(1, 1, TSurfacePixelFormat::RGB565);
  TDirectDrawSurfaceCanvas c(scratch);
  return Layout(c, width, height, caption, text);
}

TErrorBoxLayout DrawErrorBox(TDirectDrawSurface& s, const std::string& caption,
                             const std::string& text) {
  TDirectDrawSurfaceCanvas c(s);
  const TErrorBoxLayout l = Layout(c, s.Width(), s.Height(), caption, text);
  s.Fill(WindowPixel(s, kBackdrop));
  s.Fill(WindowPixel(s, clBtnFace), &l.Box);
  Frame(s, l.Box, WindowPixel(s, clBlack));
  s.Fill(WindowPixel(s, kTitleColor), &l.TitleBar);
  PrepareFont(c, clWhite, true);
  // The offsets 6 and 3 are half of the padding that Layout adds to the caption's width and
  // height.
  c.TextOut(l.TitleBar.Left + 6, l.TitleBar.Top + 3, caption);
  // Back to the regular font, in which Layout measured the lines; the "OK" below uses it too.
  PrepareFont(c, clWindowText, false);
  for (size_t i = 0; i < l.Lines.size(); ++i)
    c.TextOut(l.Message.Left, l.Message.Top + static_cast<int32_t>(i) * l.LineHeight, l.Lines[i]);
  Frame(s, l.Button, WindowPixel(s, clBlack));
  const int32_t okWidth = c.TextWidth("OK");
  c.TextOut(l.Button.Left + (l.Button.Width() - okWidth) / 2,
            l.Button.Top + (l.Button.Height() - l.LineHeight) / 2, "OK");
  // The drawing context must go back before the surface is presented, which RunErrorBox does right
  // after this returns.
  c.Release();
  return l;
}

bool RunErrorBox(TBackend& backend, int32_t width, int32_t height, const std::string& caption,
                 const std::string& text) {
  if (width <= 0 || height <= 0) return false;
  TDirectDrawSurface picture;
  picture.SetSize(width, height, TSurfacePixelFormat::RGB565);
  TErrorBoxLayout l;
  try {
    l = DrawErrorBox(picture, caption, text);
  } catch (const std::exception&) {
    return false;  // no font: the caller's stderr line is all there is
  }
  const TRect whole{0, 0, width, height};
  backend.Present(picture, whole);
  // OK closes when the left button is both pressed and released on it, like a button.
  bool pressedOnOk = false;
  for (;;) {
    TWindowEvent ev;
    // Waiting happens only once the queue is empty, and after waking the queue is polled again, so
    // a wake-up without an event does no harm.
    if (!backend.PollEvent(ev)) {
      backend.WaitEvent(kWaitForever);
      continue;
    }
    using K = TWindowEvent::TKind;
    switch (ev.Kind) {
      case K::KeyDown:
        if (ev.Key == vk::Return || ev.Key == vk::Escape || ev.Key == vk::Space) return true;
        break;
      case K::MouseDown:
        // A press elsewhere clears the flag, so dragging onto the button and letting go does not
        // close the box.
        if (ev.Button == 0) pressedOnOk = Inside(l.Button, ev.X, ev.Y);
        break;
      case K::MouseUp:
        if (ev.Button == 0 && pressedOnOk && Inside(l.Button, ev.X, ev.Y)) return true;
        if (ev.Button == 0) pressedOnOk = false;
        break;
      case K::Expose:
        backend.Present(picture, whole);
        break;
      // Closing the window answers true like OK does, and the event is used up here, so the caller
      // cannot tell the two apart.
      case K::Quit:
        return true;
      default:
        break;
    }
  }
}

}  // namespace vd
