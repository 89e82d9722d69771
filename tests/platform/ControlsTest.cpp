#include "valdrune/window/Controls.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "valdrune/backend/HeadlessBackend.h"
#include "valdrune/dx/Display.h"
#include "valdrune/dx/Registration.h"
#include "valdrune/graphics/Picture.h"
#include "valdrune/graphics/Surface.h"
#include "valdrune/jpeg/Jpeg.h"
#include "valdrune/test/FunctionPicture.h"
#include "valdrune/test/Headless.h"
#include "valdrune/test/Print.h"
#include "valdrune/text/Font.h"
#include "valdrune/text/Label.h"
#include "valdrune/text/Registration.h"
#include "valdrune/window/Forms.h"

namespace vd {
namespace {

// A picture whose every pixel has its own colour: red = x, green = y, blue = 0x80.
uint32_t GradientColor(int32_t x, int32_t y) {
  // Colours repeat after 256 rows or columns, so row 572 looks like row 60. RGB565 keeps five bits
  // of red, so there red changes every 8 columns.
  return static_cast<uint32_t>((x & 0xFF) << 16 | (y & 0xFF) << 8 | 0x80);
}

uint32_t Pixel565(const TDirectDrawSurface& s, uint32_t rgb) {
  return s.ConvertRGB(static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8),
                      static_cast<uint8_t>(rgb));
}

class ControlsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::InstallHeadless();
    Application().Reset();
  }
  void TearDown() override { Application().Reset(); }
};

// The side panel of the main window: a picture, an arrow label on top of it, the display.
struct TPanelForm {
  TForm* form = nullptr;
  TImage* image = nullptr;
  TLabel* up = nullptr;
  TDXDraw* draw = nullptr;
  std::vector<std::string> log;

  TPanelForm() {
    Application().CreateForm(form);
    form->SetBounds(192, 83, 792, 573);
    image = new TImage(form);
    image->SetBounds(592, 0, 200, 573);
    // The form is 792 wide, so the right-aligned picture starts at 792 - 200 = 592.
    image->SetAlign(TAlign::alRight);
    image->SetParent(form);
    up = new TLabel(form);
    up->SetBounds(688, 232, 18, 34);
    up->SetParent(form);
    // The display is placed last, so it lies above the other controls where they overlap.
    draw = new TDXDraw(form);
    draw->SetParent(form);
    draw->Options = {TDXDrawOption::doFullScreen};
    Record(form, "form");
    Record(image, "image");
    Record(up, "up");
    Record(draw, "draw");
  }

  void Record(TControl* c, std::string name) {
    auto text = [](TShiftState s) {
      // A log line reads like "draw down1 SR 10,20": control, event with button, held flags,
      // position. With no flags the empty text leaves two spaces, as in "draw move  100,50".
      std::string t;
      if (s.Contains(TShiftFlag::ssShift)) t += "S";
      if (s.Contains(TShiftFlag::ssLeft)) t += "L";
      if (s.Contains(TShiftFlag::ssRight)) t += "R";
      return t;
    };
    // The handlers copy c, name and text, which end with this call, but hold the address of this
    // struct, so no event may be processed once the struct is gone.
    c->OnMouseDown = TMouseEvent(
        [=, this](TObject* sender, TMouseButton b, TShiftState s, int32_t x, int32_t y) {
          EXPECT_EQ(sender, c);
          log.push_back(name + " down" + std::to_string(static_cast<int>(b)) + " " + text(s) + " " +
                        std::to_string(x) + "," + std::to_string(y));
        });
    c->OnMouseMove = TMouseMoveEvent([=, this](TObject*, TShiftState s, int32_t x, int32_t y) {
      log.push_back(name + " move " + text(s) + " " + std::to_string(x) + "," + std::to_string(y));
    });
    c->OnMouseUp =
        TMouseEvent([=, this](TObject*, TMouseButton b, TShiftState s, int32_t x, int32_t y) {
          log.push_back(name + " up" + std::to_string(static_cast<int>(b)) + " " + text(s) + " " +
                        std::to_string(x) + "," + std::to_string(y));
        });
  }
};

TEST_F(ControlsTest, MouseEventsGoToTheControlUnderThePointInItsOwnPixels) {
  TPanelForm p;
  p.draw->Initialize();  // the form now covers the 800 x 600 screen; the picture is at 600
  // 800 - 200 = 600: the alignment follows the new form size, while the label stays at (688, 232).
  EXPECT_EQ(p.image->BoundsRect(), Bounds(600, 0, 200, 600));
  THeadlessBackend& b = test::Headless();
  const uint32_t shift = 1;  // Shift held

  struct Step {
    char kind;  // 'd' down, 'm' move, 'u' up
    int32_t button, x, y;
    const char* expected;
  };
  // Positions are the point minus the control's corner. For the label at (688, 232), point (690,
  // 240) gives 2,8 and the move to (100, 50) gives -588,-182. A press lists its own button as held
  // and a release no longer does, hence SL and then S. Columns 599 and 600 are the border between
  // display and picture.
  const Step steps[] = {
      {'m', 0, 100, 50, "draw move  100,50"},
      {'m', 0, 650, 10, "image move  50,10"},
      {'m', 0, 690, 240, "up move  2,8"},  // the label lies on top of the picture
      {'d', 0, 690, 240, "up down0 SL 2,8"},
      // While the button is held the label keeps the mouse, wherever it goes.
      {'m', 0, 100, 50, "up move  -588,-182"},
      {'u', 0, 100, 50, "up up0 S -588,-182"},
      {'d', 1, 10, 20, "draw down1 SR 10,20"},
      {'u', 1, 599, 599, "draw up1 S 599,599"},
      {'m', 0, 599, 0, "draw move  599,0"},
      {'m', 0, 600, 0, "image move  0,0"},
  };
  // The events are all queued first and handled in one go below, so the log must keep the order of
  // injection.
  for (const Step& s : steps) {
    if (s.kind == 'd') b.InjectMouseDown(s.button, s.x, s.y, shift);
    if (s.kind == 'u') b.InjectMouseUp(s.button, s.x, s.y, shift);
    if (s.kind == 'm') b.InjectMouseMove(s.x, s.y);
  }
  Application().ProcessMessages();
  std::vector<std::string> expected;
  for (const Step& s : steps) expected.push_back(s.expected);
  EXPECT_EQ(p.log, expected);

  // A hidden control is passed over; with no control there, the form gets the event.
  p.log.clear();
  // The display is still visible but ends before x = 690.
  p.up->SetVisible(false);
  p.image->SetVisible(false);
  b.InjectMouseMove(690, 240);
  Application().ProcessMessages();
  EXPECT_EQ(p.log, (std::vector<std::string>{"form move  690,240"}));
}

TEST_F(ControlsTest, KeyDownGoesToTheFormWithTheVirtualKeyCode) {
  TPanelForm p;
  std::vector<std::pair<uint16_t, bool>> keys;
  p.form->OnKeyDown = TKeyEvent([&](TObject* sender, uint16_t& key, TShiftState s) {
    EXPECT_EQ(sender, p.form);
    keys.push_back({key, s.Contains(TShiftFlag::ssCtrl)});
  });
  test::Headless().InjectKeyDown(27);
  // Bit 2 of the injected modifiers has to arrive as ssCtrl.
  test::Headless().InjectKeyDown(123, 1u << 2);
  Application().ProcessMessages();
  EXPECT_EQ(keys, (std::vector<std::pair<uint16_t, bool>>{{27, false}, {123, true}}));
}

TEST_F(ControlsTest, ImageDrawsItsPictureAtNaturalSizeClippedToItself) {
  TPanelForm p;
  p.up->SetVisible(false);
  // The picture is 600 rows high, 27 more than the control has before the switch to full screen.
  p.image->Picture()->SetGraphic(std::make_unique<test::TFunctionPicture>(200, 600, GradientColor));
  p.form->SetColor(clBlack);
  p.form->Show();
  p.form->UpdateWindow();
  const TDirectDrawSurface* s = &test::Headless().Screen();
  // 792 x 573: the picture is at 592 (its first 8 columns under the display, which lies
  // on top) and its rows below 573 are cut off.
  ASSERT_EQ(s->Width(), 792);
  ASSERT_EQ(s->Height(), 573);
  // Column 599 belongs to the display, which shows the button face colour as long as it isn't
  // initialised.
  EXPECT_EQ(s->Pixel(599, 0), Pixel565(*s, SystemColorToRGB(clBtnFace)));
  EXPECT_EQ(s->Pixel(600, 0), Pixel565(*s, GradientColor(8, 0)));
  EXPECT_EQ(s->Pixel(791, 572), Pixel565(*s, GradientColor(199, 572)));

  // Full screen: the picture keeps to the right edge and shows whole.
  p.draw->Initialize();
  p.form->UpdateWindow();
  // The screen is fetched again because its size changed with the display mode.
  s = &test::Headless().Screen();
  ASSERT_EQ(s->Width(), 800);
  EXPECT_EQ(s->Pixel(600, 0), Pixel565(*s, GradientColor(0, 0)));
  EXPECT_EQ(s->Pixel(799, 599), Pixel565(*s, GradientColor(199, 599)));
  EXPECT_EQ(s->Pixel(700, 300), Pixel565(*s, GradientColor(100, 300)));

  // A control smaller than its picture shows the picture's top-left part only.
  p.image->SetAlign(TAlign::alNone);
  p.image->SetBounds(600, 0, 50, 40);
  p.form->UpdateWindow();
  EXPECT_EQ(s->Pixel(649, 39), Pixel565(*s, GradientColor(49, 39)));
  // The black here is the form's own colour, which shows where the picture ends.
  EXPECT_EQ(s->Pixel(650, 39), Pixel565(*s, 0));
  EXPECT_EQ(s->Pixel(649, 40), Pixel565(*s, 0));
}

TEST_F(ControlsTest, HidingAnAlignedControlGivesItsPlaceToTheOthers) {
  TForm* form = nullptr;
  Application().CreateForm(form);
  form->SetBounds(0, 0, 400, 300);
  TImage* images[2];
  for (TImage*& image : images) {
    image = new TImage(form);
    image->SetBounds(0, 0, 100, 50);
    image->SetAlign(TAlign::alRight);
    image->SetParent(form);
  }
  EXPECT_EQ(images[1]->Left(), 200);  // beside the first, from the right
  images[0]->SetVisible(false);
  EXPECT_EQ(images[1]->Left(), 300);
  images[0]->SetVisible(true);
  EXPECT_EQ(images[0]->Left(), 300);
  EXPECT_EQ(images[1]->Left(), 200);
}

TEST_F(ControlsTest, ImageShowsAJpegPicture) {
  TPanelForm p;
  p.up->SetVisible(false);
  p.draw->Initialize();
  std::vector<uint8_t> rgb(200 * 600 * 3);
  // One flat colour leaves JPEG little to distort; the tolerance of 10 further down covers what is
  // lost there and in the screen's pixel format.
  for (size_t i = 0; i < rgb.size(); i += 3) {
    rgb[i] = 40;
    rgb[i + 1] = 160;
    rgb[i + 2] = 220;
  }
  auto jpeg = std::make_unique<TJPEGImage>();
  jpeg->LoadFromBytes(EncodeJpeg(200, 600, rgb.data()));
  p.image->Picture()->SetGraphic(std::move(jpeg));
  p.form->UpdateWindow();
  const TDirectDrawSurface& s = test::Headless().Screen();
  for (TPoint pt : {TPoint{600, 0}, TPoint{700, 300}, TPoint{799, 599}}) {
    const uint32_t c = s.PixelToRGB(s.Pixel(pt.X, pt.Y));
    EXPECT_NEAR(static_cast<int>(c >> 16), 40, 10);
    EXPECT_NEAR(static_cast<int>((c >> 8) & 0xFF), 160, 10);
    EXPECT_NEAR(static_cast<int>(c & 0xFF), 220, 10);
  }
}

TEST_F(ControlsTest, SymbolCaptionsBecomeUnicodeArrows) {
  TLabel label(nullptr);
  // The charset decides what a caption byte means: 0xAD is an up arrow in the symbol set, while
  // with DEFAULT_CHARSET below 0xE9 gives the letter U+00E9.
  label.Font()->Charset = SYMBOL_CHARSET;
  const std::pair<const char*, const char*> cases[] = {
      {"\xAD", "\u2191"}, {"\xAE", "\u2192"}, {"\xAF", "\u2193"}, {"\xDC", "\u21D0"}};
  for (auto [code, utf8] : cases) {
    label.SetCaption(code);
    EXPECT_EQ(label.RenderText(), utf8);
  }
  label.Font()->Charset = DEFAULT_CHARSET;
  label.SetCaption(
      "Dur\xE9"
      "e");
  EXPECT_EQ(label.RenderText(), "Dur\u00E9e");
}

// The drawn pixels of a label in the panel's font, bold Symbol at 27 pixels.
struct TInk {
  // Positions count from the label's corner and all four bounds are inclusive. They start inside
  // out, at 1 << 30 and -1, so the first ink pixel replaces them.
  int32_t top = 1 << 30, bottom = -1, left = 1 << 30, right = -1;
  std::vector<int32_t> rowWidth, colHeight;  // ink per row and per column of the label
  int32_t count = 0, outside = 0, background = 0;
};

TInk DrawArrow(uint8_t code) {
  TForm form(nullptr);
  form.SetBounds(0, 0, 100, 80);
  form.SetColor(clWhite);
  auto* label = new TLabel(&form);
  label->SetBounds(20, 10, 40, 40);
  // With a transparent label on a white form, white inside the label is the form showing through
  // and black is ink.
  label->Transparent = true;
  label->Font()->Name = "Symbol";
  label->Font()->Charset = SYMBOL_CHARSET;
  label->Font()->Height = -27;
  label->Font()->Style = {TFontStyle::fsBold};
  label->Font()->Color = clWindowText;
  label->SetCaption(std::string(1, static_cast<char>(code)));
  label->SetParent(&form);
  form.Show();
  form.UpdateWindow();
  const TDirectDrawSurface& s = test::Headless().Screen();
  TInk ink;
  ink.rowWidth.assign(40, 0);
  ink.colHeight.assign(40, 0);
  const uint32_t black = Pixel565(s, 0), white = Pixel565(s, 0xFFFFFF);
  for (int32_t y = 0; y < 80; ++y)
    for (int32_t x = 0; x < 100; ++x) {
      const uint32_t px = s.Pixel(x, y);
      const bool in = x >= 20 && x < 60 && y >= 10 && y < 50;
      if (px == black) {
        // Black outside the label is counted and skipped, since its position would index outside
        // the 40 entries: x = 10 gives -10.
        if (!in) {
          ++ink.outside;
          continue;
        }
        ++ink.count;
        ink.top = std::min(ink.top, y - 10);
        ink.bottom = std::max(ink.bottom, y - 10);
        ink.left = std::min(ink.left, x - 20);
        ink.right = std::max(ink.right, x - 20);
        ++ink.rowWidth[static_cast<size_t>(y - 10)];
        ++ink.colHeight[static_cast<size_t>(x - 20)];
      } else if (px == white && in) {
        ++ink.background;
      }
    }
  return ink;
}

// The index of the largest entry in [from, to].
int32_t Widest(const std::vector<int32_t>& v, int32_t from, int32_t to) {
  // The comparison is strict, so of equal entries the first wins.
  int32_t best = from;
  for (int32_t i = from; i <= to; ++i)
    if (v[static_cast<size_t>(i)] > v[static_cast<size_t>(best)]) best = i;
  return best;
}

TEST_F(ControlsTest, ArrowLabelsDrawTheirArrowOverATransparentBackground) {
  // The head of an arrow is its widest part: up arrows are widest near their top, down
  // arrows near their bottom, right arrows tallest on the right, the left arrow on the left.
  struct Case {
    uint8_t code;
    char head;  // 't', 'b', 'r', 'l'
  };
  // The codes are those of the caption test in decimal: 173 is 0xAD, up; 175 is 0xAF, down; 174 is
  // 0xAE, right; 220 is 0xDC, left.
  for (Case c : {Case{173, 't'}, Case{175, 'b'}, Case{174, 'r'}, Case{220, 'l'}}) {
    SCOPED_TRACE(static_cast<int>(c.code));
    TInk ink = DrawArrow(c.code);
    ASSERT_GT(ink.count, 30);
    EXPECT_EQ(ink.outside, 0);       // nothing outside the label
    EXPECT_GT(ink.background, 100);  // the form shows between the strokes
    // With ink in rows 5 to 25 the middle is 15, so the widest row of an up arrow must have an
    // index below 15. Sideways arrows are judged the same way by their column heights.
    const int32_t midY = (ink.top + ink.bottom) / 2, midX = (ink.left + ink.right) / 2;
    switch (c.head) {
      case 't':
        EXPECT_LT(Widest(ink.rowWidth, ink.top, ink.bottom), midY);
        break;
      case 'b':
        EXPECT_GT(Widest(ink.rowWidth, ink.top, ink.bottom), midY);
        break;
      case 'r':
        EXPECT_GT(Widest(ink.colHeight, ink.left, ink.right), midX);
        break;
      case 'l':
        EXPECT_LT(Widest(ink.colHeight, ink.left, ink.right), midX);
        break;
    }
  }
}

TEST_F(ControlsTest, CursorNoneHidesThePointerOverItsControlOnly) {
  TPanelForm p;
  p.draw->Initialize();
  THeadlessBackend& b = test::Headless();
  // x = 100 lies on the display and 700 on the picture, whose cursor is left alone.
  b.InjectMouseMove(100, 100);
  Application().ProcessMessages();
  EXPECT_TRUE(b.CursorVisible());
  p.draw->SetCursor(crNone);  // takes effect at once under a still pointer
  EXPECT_FALSE(b.CursorVisible());
  b.InjectMouseMove(700, 100);
  Application().ProcessMessages();
  EXPECT_TRUE(b.CursorVisible());
  b.InjectMouseMove(599, 100);
  Application().ProcessMessages();
  EXPECT_FALSE(b.CursorVisible());
}

TEST_F(ControlsTest, FontSizeAndHeightConvertAtNinetySixDotsPerInch) {
  struct Case {
    int32_t points, height;
  };
  // Pixels are points x 96 / 72, rounded: 8 points are 10.67, so 11, and 11 x 72 / 96 = 8.25 goes
  // back to 8. In the same way 20 points become 27 pixels, and 20.25 gives 20 again.
  for (Case c : {Case{9, -12}, Case{8, -11}, Case{20, -27}, Case{12, -16}}) {
    TFont f;
    f.SetSize(c.points);
    EXPECT_EQ(f.Height, c.height);
    EXPECT_EQ(f.Size(), c.points);
  }
}

TEST_F(ControlsTest, AReaderPlacesControlsAndAWriterFindsThemAgain) {
  // FindClass looks classes up by name, so they must be registered before it is called.
  RegisterDXClasses();
  RegisterTextClasses();
  TForm form(nullptr);
  auto* timer = FindClass("TDXTimer")->Construct(&form);  // no parent: listed after controls
  std::vector<TComponent*> made;
  for (const char* cls : {"TImage", "TLabel", "TLabel", "TDXDraw"}) {
    const TClassInfo* ci = FindClass(cls);
    ASSERT_NE(ci, nullptr) << cls;
    TComponent* c = ci->Construct(&form);
    c->SetParentComponent(&form);
    made.push_back(c);
  }
  std::vector<TComponent*> children;
  // Children are listed in the order they were placed, followed by owned components with no
  // parent, which is why the timer comes last though it was made first.
  form.GetChildren([&](TComponent* c) { children.push_back(c); }, &form);
  std::vector<TComponent*> expected = made;
  expected.push_back(timer);
  EXPECT_EQ(children, expected);
  EXPECT_EQ(made[0]->GetParentComponent(), &form);
  // Later-placed controls lie on top.
  EXPECT_EQ(form.ControlAtPos({1, 1}), made[3]);

  // The stored settings of a label reach its font and its events.
  const TClassInfo& li = TLabel::StaticClass();
  for (const char* name : {"Caption", "Font", "Transparent", "ParentFont", "OnMouseDown",
                           "OnMouseUp", "Left", "Top", "Width", "Height"})
    EXPECT_NE(li.FindProp(name), nullptr) << name;
  auto* label = static_cast<TLabel*>(made[1]);
  // GetObj hands out the label's own font, not a copy, so values set through it show up in
  // label->Font().
  TPersistent* font = li.FindProp("Font")->GetObj(*label);
  ClassInfoOf(*font).FindProp("Charset")->SetOrd(*font, SYMBOL_CHARSET);
  ClassInfoOf(*font).FindProp("Style")->SetOrd(*font, 1);
  ClassInfoOf(*font).FindProp("Height")->SetOrd(*font, -27);
  EXPECT_EQ(label->Font()->Charset, SYMBOL_CHARSET);
  EXPECT_TRUE(label->Font()->Style.Contains(TFontStyle::fsBold));
  EXPECT_EQ(label->Font()->Height, -27);
  const TClassInfo& ii = TImage::StaticClass();
  EXPECT_EQ(ii.FindProp("Picture")->GetObj(*made[0]), static_cast<TImage*>(made[0])->Picture());
  // Members holds the names by position, so a value inserted before alRight would shift it and
  // break this check.
  EXPECT_EQ(ii.FindProp("Align")->Members[4], "alRight");
}

}  // namespace
}  // namespace vd
