#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "valdrune/backend/HeadlessBackend.h"
#include "valdrune/backend_sdl/BackendSdl.h"
#include "valdrune/graphics/Surface.h"
#include "valdrune/test/Headless.h"
#include "valdrune/text/ErrorBox.h"
#include "valdrune/text/Registration.h"
#include "valdrune/window/Controls.h"
#include "valdrune/window/KeyCodes.h"

namespace vd {
namespace {

TEST(HeadlessErrorBoxTest, KeepsTheFirstBoxesAndCountsTheRest) {
  THeadlessBackend& b = test::InstallHeadless();
  // Ten more than the limit: boxes 0 to 73 are shown, 0 to 63 are kept and the last ten only raise
  // the dropped count.
  const size_t shown = THeadlessBackend::kMaxErrorBoxes + 10;
  for (size_t i = 0; i < shown; ++i) b.ShowErrorBox("Z", "box " + std::to_string(i));
  ASSERT_EQ(b.ErrorBoxes().size(), THeadlessBackend::kMaxErrorBoxes);
  EXPECT_EQ(b.ErrorBoxes().front().Text, "box 0");
  // The text is tied to a limit of 64 and must change with kMaxErrorBoxes.
  EXPECT_EQ(b.ErrorBoxes().back().Text, "box 63");
  EXPECT_EQ(b.DroppedErrorBoxes(), 10u);
  // Clearing empties the list and zeroes the dropped count, so the next box is stored again as the
  // first.
  b.ClearErrorBoxes();
  EXPECT_EQ(b.DroppedErrorBoxes(), 0u);
  b.ShowErrorBox("Z", "again");
  ASSERT_EQ(b.ErrorBoxes().size(), 1u);
  EXPECT_EQ(b.ErrorBoxes()[0].Text, "again");
}

// Right and Bottom are exclusive, so a rectangle from 0 to 320 covers columns 0 to 319 and two
// touching rectangles share no pixel.
bool Inside(const TRect& r, int32_t x, int32_t y) {
  return x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom;
}

// How many pixels of `pixel` lie inside and outside `r`, within `within`.
struct TInk {
  int in = 0, out = 0;
};
TInk Count(const TDirectDrawSurface& s, uint32_t pixel, const TRect& r, const TRect& within) {
  TInk ink;
  // Only `within` is scanned, so parts of `r` beyond it add nothing to either count. The
  // comparison is on raw surface values, which is why callers convert colours with WindowPixel
  // first.
  for (int32_t y = within.Top; y < within.Bottom; ++y)
    for (int32_t x = within.Left; x < within.Right; ++x)
      if (s.Pixel(x, y) == pixel) ++(Inside(r, x, y) ? ink.in : ink.out);
  return ink;
}

class DrawnErrorBoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    b = &test::InstallHeadless();
    TWindowSettings w;
    w.Width = 320;
    w.Height = 240;
    ASSERT_TRUE(b->OpenWindow(w));
  }
  void Click(int32_t x, int32_t y) {
    b->InjectMouseDown(0, x, y);
    b->InjectMouseUp(0, x, y);
  }
  // Integer halves still land inside a rectangle at least one pixel wide: Left 10 and Right 11
  // give 10, and Right is exclusive.
  static TPoint Centre(const TRect& r) { return {(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2}; }
  THeadlessBackend* b = nullptr;
};

TEST_F(DrawnErrorBoxTest, TheMessageAndTheButtonAreDrawnInsideTheBox) {
  const std::string text = "Image 'herbe' not found.";
  // Enter waits in the queue before the box opens, so the box finds its closing event and the call
  // returns.
  b->InjectKeyDown(vk::Return);
  const int32_t presents = b->PresentCount();
  ASSERT_TRUE(RunErrorBox(*b, 320, 240, "Dezuve_VoZ", text));
  EXPECT_GT(b->PresentCount(), presents);
  // The picture last presented is still on the screen after the box has closed, so it can be
  // examined here.
  const TDirectDrawSurface& s = b->Screen();
  const TErrorBoxLayout l = LayoutErrorBox(320, 240, "Dezuve_VoZ", text);
  ASSERT_EQ(l.Lines, std::vector<std::string>{text});
  const TRect whole{0, 0, 320, 240};
  // The box sits inside the window, its parts inside it in order.
  EXPECT_TRUE(l.Box.Left >= 0 && l.Box.Top >= 0 && l.Box.Right <= 320 && l.Box.Bottom <= 240);
  EXPECT_LT(l.TitleBar.Bottom, l.Message.Top);
  EXPECT_LT(l.Message.Bottom, l.Button.Top);
  EXPECT_LE(l.Button.Bottom, l.Box.Bottom);
  // The face colour fills the box only; the backdrop is around it.
  EXPECT_EQ(s.Pixel(l.Box.Left + 2, l.Box.Bottom - 3), WindowPixel(s, clBtnFace));
  // One pixel in from two opposite corners of the window, both outside the box.
  EXPECT_EQ(s.Pixel(1, 1), s.Pixel(318, 238));
  EXPECT_NE(s.Pixel(1, 1), WindowPixel(s, clBtnFace));
  // Black is the frame, the message's letters and the button; the letters fall inside
  // the message's place and "OK" inside the button.
  const uint32_t black = WindowPixel(s, clBlack);
  // Leaves out the title bar and the one-pixel black frame at the left, right and bottom, so that
  // black found in here can only be letters or the button.
  const TRect inner{l.Box.Left + 1, l.TitleBar.Bottom, l.Box.Right - 1, l.Box.Bottom - 1};
  const TInk message = Count(s, black, l.Message, inner);
  EXPECT_GT(message.in, 20);
  // One pixel smaller on each side than the button, so its border is not counted as letters.
  const TRect insideButton{l.Button.Left + 1, l.Button.Top + 1, l.Button.Right - 1,
                           l.Button.Bottom - 1};
  EXPECT_GT(Count(s, black, insideButton, insideButton).in, 5);
  const TRect besides[] = {l.Message, l.Button};
  // Counts black pixels that belong to neither the message nor the button; a letter running out of
  // its place would show up here.
  int stray = 0;
  for (int32_t y = inner.Top; y < inner.Bottom; ++y)
    for (int32_t x = inner.Left; x < inner.Right; ++x)
      if (s.Pixel(x, y) == black && !Inside(besides[0], x, y) && !Inside(besides[1], x, y)) ++stray;
  EXPECT_EQ(stray, 0);
  // The caption is written in the title bar.
  EXPECT_GT(Count(s, WindowPixel(s, clWhite), l.TitleBar, whole).in, 10);
}

TEST_F(DrawnErrorBoxTest, LongMessagesAreWrappedToTheWindow) {
  const std::string words =
      "The archive holds an item whose pattern count does not match its picture, and so "
      "the scene cannot be made ready in time for the first frame";
  // Four ways to need several lines: words to break between, an explicit line break, one
  // 200-letter word with no space to break at, and more than 800 characters of text.
  const std::string cases[] = {words, "First line\nSecond line", std::string(200, 'W'),
                               words + words + words + words + words + words};
  for (const std::string& text : cases) {
    SCOPED_TRACE(text);
    const TErrorBoxLayout l = LayoutErrorBox(320, 240, "Dezuve_VoZ", text);
    EXPECT_GT(l.Lines.size(), 1u);
    EXPECT_TRUE(l.Box.Left >= 0 && l.Box.Top >= 0 && l.Box.Right <= 320 && l.Box.Bottom <= 240);
    EXPECT_LE(l.Message.Right, l.Box.Right);
    // Drawing straight onto a surface needs no window and no closing event, unlike RunErrorBox.
    TDirectDrawSurface s;
    s.SetSize(320, 240, TSurfacePixelFormat::RGB565);
    DrawErrorBox(s, "Dezuve_VoZ", text);
    const uint32_t black = WindowPixel(s, clBlack);
    const TRect whole{0, 0, 320, 240};
    const TRect inner{l.Box.Left + 1, l.TitleBar.Bottom, l.Box.Right - 1, l.Box.Bottom - 1};
    // No frame line or letter may fall outside the box, even for the longest text.
    EXPECT_EQ(Count(s, black, l.Box, whole).out, 0);
    EXPECT_GT(Count(s, black, l.Message, inner).in, 20);
  }
  // Both parts would fit on one line, so the break can only come from the newline, which itself is
  // not kept in either line.
  EXPECT_EQ(LayoutErrorBox(320, 240, "Z", "First line\nSecond line").Lines,
            (std::vector<std::string>{"First line", "Second line"}));
}

// What each sequence of events leaves unread once the box has closed.
TEST_F(DrawnErrorBoxTest, EnterEscapeSpaceOrAClickOnOkCloseIt) {
  const TErrorBoxLayout l = LayoutErrorBox(320, 240, "Z", "Range check error.");
  const TPoint ok = Centre(l.Button);
  struct TCase {
    const char* name;
    std::vector<TWindowEvent> events;
    size_t left;  // events still queued after the box closed
  };
  auto key = [](uint16_t vk) {
    TWindowEvent e;
    e.Kind = TWindowEvent::TKind::KeyDown;
    e.Key = vk;
    return e;
  };
  auto mouse = [](TWindowEvent::TKind kind, TPoint p, int32_t button = 0) {
    TWindowEvent e;
    e.Kind = kind;
    e.Button = button;
    e.X = p.X;
    e.Y = p.Y;
    return e;
  };
  using K = TWindowEvent::TKind;
  // 'A' does not close the box and serves as a marker: queued behind the closing event, it must
  // still be there afterwards, which shows that the box stops reading at the event that closes it.
  const TWindowEvent a = key('A'), enter = key(vk::Return);
  TWindowEvent quit;
  quit.Kind = K::Quit;
  // In the lower left corner of the box, away from the button.
  const TPoint elsewhere{l.Box.Left + 3, l.Box.Bottom - 3};
  // A click counts only when the left button is both pressed and released on OK. In "pressed on
  // OK, released off it" the first release cancels the press, the second release on OK does
  // nothing, Enter closes the box and one 'A' is left. Had the second release closed it, Enter and
  // 'A' would remain, two events instead of one.
  const TCase cases[] = {
      {"enter", {enter, a}, 1},
      {"escape", {key(vk::Escape), a}, 1},
      {"space", {key(vk::Space), a}, 1},
      {"click on OK", {mouse(K::MouseDown, ok), mouse(K::MouseUp, ok), a}, 1},
      {"click elsewhere, other key",
       {mouse(K::MouseDown, elsewhere), mouse(K::MouseUp, elsewhere), a, enter, a},
       1},
      {"pressed on OK, released off it",
       {mouse(K::MouseDown, ok), mouse(K::MouseUp, elsewhere), mouse(K::MouseUp, ok), enter, a},
       1},
      {"right click on OK", {mouse(K::MouseDown, ok, 1), mouse(K::MouseUp, ok, 1), enter, a}, 1},
      {"window closed", {quit, a}, 1},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The marker left by the case before is still queued and would be read first, so each case
    // starts from an empty queue.
    while (b->PendingEvents() > 0) {
      TWindowEvent drop;
      b->PollEvent(drop);
    }
    for (const TWindowEvent& e : c.events) b->InjectEvent(e);
    ASSERT_TRUE(RunErrorBox(*b, 320, 240, "Z", "Range check error."));
    EXPECT_EQ(b->PendingEvents(), c.left);
  }
}

TEST_F(DrawnErrorBoxTest, TheTextLibraryInstallsTheDrawer) {
  RegisterTextClasses();
  EXPECT_EQ(ErrorBoxDrawer(), &RunErrorBox);
  // A window without size gives false straight away; no event is queued here that could close a
  // box.
  EXPECT_FALSE(RunErrorBox(*b, 0, 0, "Z", "no window"));
}

TEST_F(DrawnErrorBoxTest, TheSdlBackendInstallsTheDrawerWithoutRegistration) {
  // A game that registers only the sprite and sound classes (the guide's) still gets the
  // drawn box where SDL has no message box.
  SetErrorBoxDrawer(nullptr);
  { TSdlBackend sdl; }
  EXPECT_EQ(ErrorBoxDrawer(), &RunErrorBox);
}

}  // namespace
}  // namespace vd
