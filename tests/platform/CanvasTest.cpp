/*
 * Draws text into small surfaces through their canvas and reads the pixels back to check colours,
 * position, clipping and size. A typical test sets Brush and Font on s.Canvas(), calls TextOut,
 * and then counts colours with Histogram or finds the drawn area with InkBox. Other tests ask font
 * faces directly for glyph masks and metrics. Glyph shapes depend on the font files that resolve,
 * so amounts of ink are checked as bounds rather than exact figures.
 */
#include "valdrune/text/Canvas.h"

#include <gtest/gtest.h>

#include <map>

#include "valdrune/graphics/Surface.h"
#include "valdrune/text/Font.h"

namespace vd {
namespace {

using Fmt = TSurfacePixelFormat;

uint32_t PixelOf(const TDirectDrawSurface& s, uint32_t rgb) {
  return s.ConvertRGB(rgb >> 16, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

// How many pixels of each value the rectangle holds.
std::map<uint32_t, int> Histogram(const TDirectDrawSurface& s, const TRect& r) {
  // Looking up an absent value in the returned map adds a zero entry, so tests check size() before
  // they index it.
  std::map<uint32_t, int> h;
  for (int32_t y = r.Top; y < r.Bottom; ++y)
    for (int32_t x = r.Left; x < r.Right; ++x) ++h[s.Pixel(x, y)];
  return h;
}

// The bounding box of the pixels that differ from `background`.
TRect InkBox(const TDirectDrawSurface& s, uint32_t background) {
  // The box starts inside out so that the first differing pixel replaces all four sides. Right and
  // bottom are exclusive: a lone pixel at (3, 4) gives 3, 4, 4, 5. With no such pixel the box
  // stays inside out.
  TRect box{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
  for (int32_t y = 0; y < s.Height(); ++y)
    for (int32_t x = 0; x < s.Width(); ++x)
      if (s.Pixel(x, y) != background) {
        box.Left = std::min(box.Left, x), box.Top = std::min(box.Top, y);
        box.Right = std::max(box.Right, x + 1), box.Bottom = std::max(box.Bottom, y + 1);
      }
  return box;
}

TEST(CanvasTest, ClearBrushDrawsOnlyTheLettersInTheFontColour) {
  for (Fmt f : {Fmt::RGB565, Fmt::Indexed8, Fmt::RGB888, Fmt::XRGB8888}) {
    SCOPED_TRACE(BitCountOf(f));
    TDirectDrawSurface s;
    s.SetSize(200, 40, f);
    const uint32_t blue = PixelOf(s, 0x0000FF), red = PixelOf(s, 0xFF0000);
    s.Fill(blue);
    TDirectDrawSurfaceCanvas& c = s.Canvas();
    c.Brush.Style = TBrushStyle::bsClear;
    c.Font.Color = clRed;
    c.Font.SetSize(9);
    c.TextOut(10, 5, "Valdrune HOH");
    const TRect box = Bounds(10, 5, c.TextWidth("Valdrune HOH"), c.TextHeight("Valdrune HOH"));
    auto inside = Histogram(s, box);
    // Only the two colours: letters are red, the scene shows between them.
    EXPECT_EQ(inside.size(), 2u);
    EXPECT_GT(inside[red], 30);
    EXPECT_GT(inside[blue], inside[red]);
    // Nothing outside the text's box.
    const TRect ink = InkBox(s, blue);
    EXPECT_GE(ink.Left, box.Left);
    EXPECT_GE(ink.Top, box.Top);
    EXPECT_LE(ink.Right, box.Right);
    EXPECT_LE(ink.Bottom, box.Bottom);
  }
}

TEST(CanvasTest, SolidBrushFillsTheTextBoxFirst) {
  TDirectDrawSurface s;
  s.SetSize(120, 30, Fmt::RGB565);
  s.Fill(PixelOf(s, 0x0000FF));
  TDirectDrawSurfaceCanvas& c = s.Canvas();
  // Brush.Style isn't set, so this also relies on a new canvas having a brush that fills.
  c.Brush.Color = clWhite;
  c.Font.Color = clBlack;
  c.TextOut(4, 3, "Hello");
  const TRect box = Bounds(4, 3, c.TextWidth("Hello"), c.TextHeight("Hello"));
  auto inside = Histogram(s, box);
  EXPECT_EQ(inside.size(), 2u);
  EXPECT_GT(inside[PixelOf(s, 0xFFFFFF)], 0);
  EXPECT_GT(inside[0], 0);
  // The fill has to reach all four sides of the text box and not go beyond them.
  EXPECT_EQ(InkBox(s, PixelOf(s, 0x0000FF)), box);
}

TEST(CanvasTest, TextLandsWithItsTopLeftCornerAtThePoint) {
  TDirectDrawSurface a, b;
  a.SetSize(100, 40, Fmt::RGB565);
  b.SetSize(100, 40, Fmt::RGB565);
  for (TDirectDrawSurface* s : {&a, &b}) {
    s->Canvas().Brush.Style = TBrushStyle::bsClear;
    s->Canvas().Font.Color = clAqua;
  }
  a.Canvas().TextOut(0, 0, "FPS 50");
  b.Canvas().TextOut(30, 17, "FPS 50");
  ASSERT_FALSE(InkBox(a, 0).IsEmpty());
  for (int32_t y = 0; y < 40; ++y)
    for (int32_t x = 0; x < 100; ++x) {
      // The second text is the first moved by (30, 17): pixel (35, 20) here must equal (5, 3)
      // there, and whatever lies left of or above the start stays 0.
      const uint32_t want = (x >= 30 && y >= 17) ? a.Pixel(x - 30, y - 17) : 0;
      ASSERT_EQ(b.Pixel(x, y), want) << x << "," << y;
    }
  auto colours = Histogram(a, TRect{0, 0, 100, 40});
  EXPECT_EQ(colours.size(), 2u);
  EXPECT_GT(colours[PixelOf(a, 0x00FFFF)], 20);
}

TEST(CanvasTest, TextOffTheEdgesIsClipped) {
  TDirectDrawSurface s;
  s.SetSize(20, 8, Fmt::RGB565);
  TDirectDrawSurfaceCanvas& c = s.Canvas();
  c.Brush.Style = TBrushStyle::bsSolid;
  c.Brush.Color = clWhite;
  // Adding a text width to INT32_MAX overflows 32 bits, so the positions at the limits test the
  // clipping arithmetic as well as its result.
  for (auto [x, y] : {std::pair{-15, -6}, {15, 4}, {INT32_MIN, 0}, {INT32_MAX, INT32_MAX}, {-5, 2}})
    c.TextOut(x, y, "Wide text here");
  EXPECT_GT(Histogram(s, TRect{0, 0, 20, 8})[0xFFFF], 0);
}

TEST(CanvasTest, Windows1252LettersRenderAsTheirOwnGlyphs) {
  std::shared_ptr<TFontFace> face = TFontFace::OpenPoints("MS Sans Serif", 9, false);
  ASSERT_TRUE(face->HasGlyph(U'\u00E9'));
  const TTextMask e = face->Render("e");
  const TTextMask eAcute = face->Render(Cp1252ToUtf8("\xE9"));
  const TTextMask missing = face->Render(Utf8FromCodePoints(U"\U000F0000"));  // no glyph here
  // Rows count downwards, so the smallest Y is the top. A mask with no runs gives INT32_MAX, which
  // is why eAcute is checked for ink first.
  const auto top = [](const TTextMask& m) {
    int32_t t = INT32_MAX;
    for (const auto& r : m.Runs) t = std::min(t, r.Y);
    return t;
  };
  ASSERT_FALSE(eAcute.Runs.empty());
  EXPECT_LT(top(eAcute), top(e));  // the accent stands above the letter
  const auto sameInk = [](const TTextMask& a, const TTextMask& b) {
    if (a.Runs.size() != b.Runs.size()) return false;
    for (size_t i = 0; i < a.Runs.size(); ++i)
      if (a.Runs[i].X != b.Runs[i].X || a.Runs[i].Y != b.Runs[i].Y ||
          a.Runs[i].Length != b.Runs[i].Length)
        return false;
    return true;
  };
  // If the face had no glyph for the accented letter, it would come out in the same shape as this
  // code point.
  EXPECT_FALSE(sameInk(eAcute, missing));
  // 0x80 is the euro sign in Windows-1252 (a control code in Latin-1).
  EXPECT_TRUE(sameInk(face->Render(Cp1252ToUtf8("\x80")), face->Render("\xE2\x82\xAC")));

  // The canvas takes the 8-bit text the same way.
  TDirectDrawSurface s, t;
  s.SetSize(40, 20, Fmt::RGB565);
  t.SetSize(40, 20, Fmt::RGB565);
  s.Canvas().Font.SetSize(9);
  t.Canvas().Font.SetSize(9);
  // The literal is split because a hex escape takes all the hex digits that follow: \xE9e would be
  // read as one escape.
  s.Canvas().TextOut(2, 2,
                     "Dur\xE9"
                     "e");
  t.Canvas().TextOut(2, 2, "Dure");
  EXPECT_GT(s.Canvas().TextWidth("Dur\xE9"
                                 "e"),
            t.Canvas().TextWidth("Dure"));
}

TEST(CanvasTest, SizesAreInPointsAt96DotsPerInch) {
  TDirectDrawSurface s;
  s.SetSize(10, 10, Fmt::RGB565);
  TDirectDrawSurfaceCanvas& c = s.Canvas();
  EXPECT_EQ(c.Font.Name, "MS Sans Serif");
  EXPECT_EQ(c.Font.Size(), 8);
  c.Font.SetSize(9);
  // 9 points x 96 / 72 = 12 pixels; the minus sign marks the size as that of the letters rather
  // than of the line.
  EXPECT_EQ(c.Font.Height, -12);
  EXPECT_EQ(TFontFace::OpenPoints("MS Sans Serif", 9, false)->EmPixels(), 12);
  const int32_t h9 = c.TextHeight("Ag"), w9 = c.TextWidth("Ag");
  c.Font.SetSize(18);
  // Twice the points should give about twice the size; asking for more than one and a half times
  // leaves room for rounding.
  EXPECT_GT(c.TextHeight("Ag"), h9 * 3 / 2);
  EXPECT_GT(c.TextWidth("Ag"), w9 * 3 / 2);
  c.Font.SetSize(9);
  c.Font.Style = TFontStyles{TFontStyle::fsBold};
  const int32_t bold = c.TextWidth("Valdrune");
  c.Font.Style = {};
  EXPECT_GT(bold, c.TextWidth("Valdrune"));
}

TEST(CanvasTest, ReleaseGivesTheContextBackUntilTheNextDrawing) {
  TDirectDrawSurface s;
  s.SetSize(50, 20, Fmt::RGB565);
  TDirectDrawSurfaceCanvas& c = s.Canvas();
  EXPECT_EQ(&s.Canvas(), &c);
  EXPECT_FALSE(c.Taken());
  // Asking for the canvas doesn't take the context, but drawing does, and it does so again after
  // Release with no further call.
  c.TextOut(0, 0, "a");
  EXPECT_TRUE(c.Taken());
  c.Release();
  EXPECT_FALSE(c.Taken());
  c.TextOut(0, 0, "b");
  EXPECT_TRUE(c.Taken());
}

TEST(CanvasTest, WindowSystemColoursDrawInTheirRGB) {
  TDirectDrawSurface s;
  s.SetSize(60, 20, Fmt::XRGB8888);
  // In this format a pixel value is the RGB value itself, so neither the fill nor the lookup below
  // needs converting.
  s.Fill(0x00FF00);
  TDirectDrawSurfaceCanvas& c = s.Canvas();
  c.Brush.Style = TBrushStyle::bsClear;
  c.Font.Color = clWindowText;
  c.TextOut(0, 0, "Text");
  auto h = Histogram(s, TRect{0, 0, 60, 20});
  EXPECT_EQ(h.size(), 2u);
  EXPECT_GT(h[SystemColorToRGB(clWindowText)], 0);
}

TEST(CanvasTest, FacesResolveByNameAndByTheLettersTheyMustHold) {
  EXPECT_FALSE(ResolveFontFile("MS Sans Serif", false).empty());
  // Bold text comes from a font file of its own, not from the regular one.
  EXPECT_NE(ResolveFontFile("MS Sans Serif", true), ResolveFontFile("MS Sans Serif", false));
  // A name with fontconfig's own syntax in it is only a name.
  EXPECT_FALSE(ResolveFontFile("Sans:weight=bold:file=/etc/passwd", false).empty());
  std::shared_ptr<TFontFace> arrows =
      TFontFace::Open("Symbol", -27, true, U"\u2191\u2192\u2193\u21D0");
  for (char32_t c : std::u32string_view(U"\u2191\u2192\u2193\u21D0"))
    EXPECT_TRUE(arrows->HasGlyph(c)) << static_cast<uint32_t>(c);
  EXPECT_EQ(arrows->EmPixels(), 27);
  // A positive height is the line height the face must fit.
  std::shared_ptr<TFontFace> cell = TFontFace::Open("MS Sans Serif", 20, false);
  EXPECT_LE(cell->LineHeight(), 20);
  EXPECT_GT(cell->LineHeight(), 15);
  // The pointers are compared, so a height of -12 and 9 points, which is also 12 pixels, must
  // yield one shared face object.
  EXPECT_EQ(TFontFace::Open("MS Sans Serif", -12, false),
            TFontFace::OpenPoints("MS Sans Serif", 9, false));
}

}  // namespace
}  // namespace vd
