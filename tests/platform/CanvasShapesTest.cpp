// The canvas's shapes: pictures of the documented geometry, the blend on every format, and
// many shapes compared pixel for pixel with the reference rasteriser, clipped and not.
#include <gtest/gtest.h>

#include <climits>
#include <sstream>
#include <string>
#include <vector>

#include "ShapeReference.h"
#include "valdrune/graphics/Surface.h"
#include "valdrune/text/Canvas.h"
#include "valdrune/window/Controls.h"

namespace vd {
namespace {

using Fmt = TSurfacePixelFormat;

constexpr TColor kPen = clRed;
constexpr TColor kBrush = clWhite;

// The surface as rows of characters: '.' for 0, '#' for the pen's pixel, 'o' for the
// brush's, '?' for anything else.
std::string Picture(const TDirectDrawSurface& s) {
  const auto pixelOf = [&](TColor c) {
    const uint32_t rgb = SystemColorToRGB(c);
    return s.ConvertRGB(rgb >> 16, (rgb >> 8) & 0xFF, rgb & 0xFF);
  };
  std::string out;
  for (int32_t y = 0; y < s.Height(); ++y) {
    for (int32_t x = 0; x < s.Width(); ++x) {
      const uint32_t p = s.Pixel(x, y);
      out += p == 0 ? '.' : p == pixelOf(kPen) ? '#' : p == pixelOf(kBrush) ? 'o' : '?';
    }
    out += '\n';
  }
  return out;
}

std::string Rows(std::initializer_list<const char*> rows) {
  std::string out;
  for (const char* r : rows) out += std::string(r) + '\n';
  return out;
}

struct Drawn {
  TDirectDrawSurface surface;
  TDirectDrawSurfaceCanvas& canvas;
  Drawn(int32_t w, int32_t h, Fmt f = Fmt::RGB565)
      : canvas((surface.SetSize(w, h, f), surface.Canvas())) {
    canvas.Pen.Color = kPen;
    canvas.Brush.Color = kBrush;
  }
};

TEST(CanvasShapesTest, PicturesOfTheGeometry) {
  struct Case {
    const char* name;
    int32_t w, h;
    std::function<void(TDirectDrawSurfaceCanvas&)> draw;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"rectangle leaves out its right and bottom edge", 8, 6,
       [](auto& c) { c.Rectangle(1, 1, 7, 5); },
       Rows({"........", ".######.", ".#oooo#.", ".#oooo#.", ".######.", "........"})},
      {"corners in either order", 8, 6, [](auto& c) { c.Rectangle(7, 5, 1, 1); },
       Rows({"........", ".######.", ".#oooo#.", ".#oooo#.", ".######.", "........"})},
      {"a wide pen grows the outline inwards", 7, 6,
       [](auto& c) {
         c.Pen.Width = 2;
         c.Rectangle(0, 0, 7, 6);
       },
       Rows({"#######", "#######", "##ooo##", "##ooo##", "#######", "#######"})},
      {"clear pen: the brush fills the whole box", 5, 3,
       [](auto& c) {
         c.Pen.Style = TPenStyle::psClear;
         c.Rectangle(1, 0, 4, 3);
       },
       Rows({".ooo.", ".ooo.", ".ooo."})},
      {"clear brush: only the outline", 5, 4,
       [](auto& c) {
         c.Brush.Style = TBrushStyle::bsClear;
         c.Rectangle(0, 0, 5, 4);
       },
       Rows({"#####", "#...#", "#...#", "#####"})},
      {"ellipse touches its box, outline inside it", 9, 7, [](auto& c) { c.Ellipse(0, 0, 9, 7); },
       Rows({"..#####..", ".##ooo##.", "##ooooo##", "#ooooooo#", "##ooooo##", ".##ooo##.",
             "..#####.."})},
      {"line: nearest pixel per column, end left out", 8, 4, [](auto& c) { c.LineTo(7, 3); },
       Rows({"##......", "..##....", "....##..", "......#."})},
      {"line ties go down, whichever end it starts from", 10, 3,
       [](auto& c) {
         c.MoveTo(0, 0);
         c.LineTo(4, 2);
         c.MoveTo(9, 2);
         c.LineTo(5, 0);
       },
       Rows({"#.........", ".##...##..", "...#....##"})},
      {"joined lines set the corner once; LineTo moves the pen", 5, 5,
       [](auto& c) {
         c.MoveTo(0, 4);
         c.LineTo(0, 0);
         c.LineTo(4, 0);
         EXPECT_EQ(c.PenPos(), (TPoint{4, 0}));
       },
       Rows({"####.", "#....", "#....", "#....", "#...."})},
      {"width 2: one more row above, both ends included", 8, 4,
       [](auto& c) {
         c.Pen.Width = 2;
         c.MoveTo(1, 2);
         c.LineTo(5, 2);
       },
       Rows({"........", "######..", "######..", "........"})},
      {"a wide pen on one point is its square", 5, 5,
       [](auto& c) {
         c.Pen.Width = 3;
         c.MoveTo(2, 2);
         c.LineTo(2, 2);
       },
       Rows({".....", ".###.", ".###.", ".###.", "....."})},
      {"polygon: even-odd leaves the doubly enclosed square open", 8, 8,
       [](auto& c) {
         c.Pen.Style = TPenStyle::psClear;
         c.Polygon(
             {{0, 0}, {8, 0}, {8, 8}, {0, 8}, {0, 0}, {2, 2}, {6, 2}, {6, 6}, {2, 6}, {2, 2}});
       },
       Rows({"oooooooo", "oooooooo", "oo....oo", "oo....oo", "oo....oo", "oo....oo", "oooooooo",
             "oooooooo"})},
      {"polygon: the outline runs through the points' pixels", 6, 5,
       [](auto& c) {
         c.MoveTo(1, 1);
         c.Polygon({{0, 0}, {4, 0}, {4, 3}, {0, 3}});
         EXPECT_EQ(c.PenPos(), (TPoint{1, 1}));
       },
       Rows({"#####.", "#ooo#.", "#ooo#.", "#####.", "......"})},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Drawn d(k.w, k.h);
    k.draw(d.canvas);
    EXPECT_EQ(Picture(d.surface), k.want);
    EXPECT_TRUE(d.canvas.Taken());
  }
}

TEST(CanvasShapesTest, TranslucentBrushBlendsOnEveryFormat) {
  struct Case {
    Fmt format;
    uint32_t below;  // pixel value under the brush
    uint8_t alpha;
    uint32_t want;
  };
  // White over black at 128/255: 31 -> 16 and 63 -> 32 on 5- and 6-bit channels, 255 -> 128.
  const std::vector<Case> cases = {
      {Fmt::RGB565, 0x0000, 128, 0x8410},
      {Fmt::RGB555, 0x0000, 128, 0x4210},
      {Fmt::RGB888, 0x000000, 128, 0x808080},
      {Fmt::XRGB8888, 0x5A000000, 128, 0x5A808080},
      {Fmt::RGB565, 0x1234, 0, 0x1234},
      {Fmt::RGB565, 0x1234, 255, 0xFFFF},
      {Fmt::XRGB8888, 0x00204060, 64, 0x00587088},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << BitCountOf(k.format) << " bits, alpha " << int{k.alpha});
    Drawn d(4, 3, k.format);
    d.surface.Fill(k.below);
    d.canvas.Brush.Alpha = k.alpha;
    d.canvas.FillRect({1, 1, 3, 2});
    EXPECT_EQ(d.surface.Pixel(1, 1), k.want);
    EXPECT_EQ(d.surface.Pixel(2, 1), k.want);
    EXPECT_EQ(d.surface.Pixel(0, 1), k.below);
    EXPECT_EQ(d.surface.Pixel(3, 1), k.below);
  }
  // 8 bits: the blend of the palette colours, then the nearest entry.
  Drawn d(2, 1, Fmt::Indexed8);
  d.surface.Fill(0);  // black in the default palette
  d.canvas.Brush.Alpha = 128;
  d.canvas.FillRect({0, 0, 1, 1});
  EXPECT_EQ(d.surface.Pixel(0, 0), d.surface.ConvertRGB(128, 128, 128));
  EXPECT_EQ(d.surface.Pixel(1, 0), 0u);
}

TEST(CanvasShapesTest, PaletteSurfacesTakeTheNearestEntry) {
  Drawn d(3, 1, Fmt::Indexed8);
  d.canvas.Pen.Color = RGB(250, 5, 5);  // nearest to the cube's pure red, index 5 * 36
  d.canvas.LineTo(3, 0);
  for (int32_t x = 0; x < 3; ++x) EXPECT_EQ(d.surface.Pixel(x, 0), 180u);
}

TEST(CanvasShapesTest, TextBoxTakesTheTranslucentBrush) {
  Drawn d(60, 20);
  d.canvas.Brush.Alpha = 128;
  d.canvas.Font.Color = clRed;
  d.canvas.TextOut(0, 0, "Hi");
  const int32_t w = d.canvas.TextWidth("Hi"), h = d.canvas.TextHeight("Hi");
  int blended = 0;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const uint32_t p = d.surface.Pixel(x, y);
      EXPECT_TRUE(p == 0x8410 || p == 0xF800) << x << "," << y << ": " << p;
      blended += p == 0x8410;
    }
  EXPECT_GT(blended, w * h / 2);
  EXPECT_EQ(d.surface.Pixel(w, 0), 0u);
}

// ---------------------------------------------------------------------------------------
// Against the reference.

struct Shape {
  enum Kind { Line, Rect, Fill, Ellipse, Polygon } kind;
  std::vector<TPoint> pts;  // line: 2 points; boxes: 2 corners; polygon: its points
  int32_t penWidth = 1;
  bool penClear = false, brushClear = false;
  uint8_t alpha = 255;
  uint32_t penRgb = 0xFF0000, brushRgb = 0x3080F0;
};

std::string Describe(const Shape& s) {
  std::ostringstream o;
  o << "kind " << s.kind << " pen " << s.penWidth << (s.penClear ? " clear" : "") << " brush"
    << (s.brushClear ? " clear" : "") << " alpha " << int{s.alpha} << " points";
  for (TPoint p : s.pts) o << " (" << p.X << "," << p.Y << ")";
  return o.str();
}

TColor AsColor(uint32_t rgb) {
  return RGB(rgb >> 16, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

void DrawFast(TDirectDrawSurfaceCanvas& c, const Shape& s) {
  c.Pen.Color = AsColor(s.penRgb);
  c.Pen.Width = s.penWidth;
  c.Pen.Style = s.penClear ? TPenStyle::psClear : TPenStyle::psSolid;
  c.Brush.Color = AsColor(s.brushRgb);
  c.Brush.Style = s.brushClear ? TBrushStyle::bsClear : TBrushStyle::bsSolid;
  c.Brush.Alpha = s.alpha;
  const auto& p = s.pts;
  switch (s.kind) {
    case Shape::Line:
      c.MoveTo(p[0].X, p[0].Y);
      c.LineTo(p[1].X, p[1].Y);
      break;
    case Shape::Rect:
      c.Rectangle(p[0].X, p[0].Y, p[1].X, p[1].Y);
      break;
    case Shape::Fill:
      c.FillRect({p[0].X, p[0].Y, p[1].X, p[1].Y});
      break;
    case Shape::Ellipse:
      c.Ellipse(p[0].X, p[0].Y, p[1].X, p[1].Y);
      break;
    case Shape::Polygon:
      c.Polygon(p);
      break;
  }
}

void DrawRef(TDirectDrawSurface& surface, const Shape& s) {
  const ref::Pen pen{s.penRgb, s.penWidth, s.penClear};
  const ref::Brush brush{s.brushRgb, s.alpha, s.brushClear};
  const auto& p = s.pts;
  const TRect box{p[0].X, p[0].Y, p.size() > 1 ? p[1].X : 0, p.size() > 1 ? p[1].Y : 0};
  switch (s.kind) {
    case Shape::Line:
      ref::Line(surface, p[0], p[1], pen);
      break;
    case Shape::Rect:
      ref::Rectangle(surface, box, pen, brush);
      break;
    case Shape::Fill:
      ref::FillRect(surface, box, brush);
      break;
    case Shape::Ellipse:
      ref::Ellipse(surface, box, pen, brush);
      break;
    case Shape::Polygon:
      ref::Polygon(surface, p, pen, brush);
      break;
  }
}

// A background in which neighbouring pixels differ, so blends and stray writes show.
void Background(TDirectDrawSurface& s) {
  for (int32_t y = 0; y < s.Height(); ++y)
    for (int32_t x = 0; x < s.Width(); ++x)
      s.SetPixel(x, y, s.ConvertRGB(x * 37 % 256, y * 53 % 256, (x * y * 11) % 256));
}

// The first differing pixel, or "".
std::string Differs(const TDirectDrawSurface& got, const TDirectDrawSurface& want) {
  for (int32_t y = 0; y < got.Height(); ++y)
    for (int32_t x = 0; x < got.Width(); ++x)
      if (got.Pixel(x, y) != want.Pixel(x, y)) {
        std::ostringstream o;
        o << "pixel (" << x << "," << y << "): got " << std::hex << got.Pixel(x, y) << ", want "
          << want.Pixel(x, y);
        return o.str();
      }
  return "";
}

// Bytes of each row past its pixels, up to the pitch: no drawing may touch them.
std::vector<uint8_t> Padding(const TDirectDrawSurface& s) {
  std::vector<uint8_t> out;
  for (int32_t y = 0; y < s.Height(); ++y)
    for (int32_t i = s.Width() * s.BytesPerPixel(); i < s.Pitch(); ++i)
      out.push_back(s.ScanLine(y)[i]);
  return out;
}

// Shapes chosen to meet every case the rasteriser splits on: each octant of lines, boxes of
// one and two pixels across, outlines wider than half their box, shapes over every edge of
// the surface, concave, self-crossing and degenerate polygons.
std::vector<Shape> Chosen() {
  std::vector<Shape> out;
  for (TPoint e : {TPoint{30, 12},
                   {30, 25},
                   {20, 40},
                   {-6, 40},
                   {-20, 19},
                   {-20, -3},
                   {3, -20},
                   {40, -10},
                   {18, 12},
                   {19, 30}})
    for (int32_t w : {1, 2, 3, 6}) out.push_back({Shape::Line, {{18, 12}, e}, w});
  // Lines that enter the surface on a tie between two pixels.
  for (auto [a, b] : {std::pair<TPoint, TPoint>{{-1, 10}, {3, 12}},
                      {{10, -1}, {12, 3}},
                      {{43, 20}, {39, 18}},
                      {{30, 31}, {28, 27}}})
    out.push_back({Shape::Line, {a, b}, 1});
  for (int32_t w : {1, 2, 5}) {
    out.push_back({Shape::Ellipse, {{3, 2}, {4, 20}}, w});
    out.push_back({Shape::Ellipse, {{6, 2}, {8, 27}}, w});
    out.push_back({Shape::Ellipse, {{1, 3}, {40, 5}}, w});
    out.push_back({Shape::Ellipse, {{-10, -6}, {52, 35}}, w});
    out.push_back({Shape::Ellipse, {{20, 20}, {11, 4}}, w});
    out.push_back({Shape::Rect, {{2, 2}, {9, 26}}, w});
    out.push_back({Shape::Rect, {{-3, 5}, {45, 40}}, w});
  }
  out.push_back({Shape::Rect, {{5, 5}, {5, 20}}, 1});    // no width
  out.push_back({Shape::Fill, {{30, 20}, {10, 5}}, 1});  // crossed: nothing
  out.push_back({Shape::Polygon, {{20, -8}, {45, 14}, {20, 36}, {-5, 14}}, 3});
  out.push_back({Shape::Polygon, {{2, 2}, {38, 4}, {20, 14}, {36, 26}, {3, 24}, {12, 14}}, 1});
  // A five-pointed star drawn in one stroke: its middle is enclosed twice.
  out.push_back({Shape::Polygon, {{20, 1}, {32, 27}, {4, 10}, {36, 10}, {8, 27}}, 1});
  out.push_back({Shape::Polygon, {{5, 5}, {30, 20}, {15, 12}}, 2});  // collinear
  out.push_back({Shape::Polygon, {{7, 7}, {7, 7}, {7, 7}}, 4});      // one point thrice
  out.push_back({Shape::Polygon, {{9, 3}, {33, 21}}, 1});            // two points
  out.push_back({Shape::Polygon, {{9, 3}}, 5});                      // one point
  out.push_back({Shape::Polygon, {{-900000, -5}, {900000, 3}, {20, 700000}}, 1});
  return out;
}

// Shapes from a fixed pseudo-random sequence, over and around a 41 x 29 surface.
std::vector<Shape> Generated(int count) {
  uint32_t seed = 12345;
  const auto next = [&](int32_t lo, int32_t hi) {
    seed = seed * 1103515245u + 12345u;
    return lo + static_cast<int32_t>((seed >> 8) % static_cast<uint32_t>(hi - lo + 1));
  };
  const int32_t widths[] = {1, 1, 1, 2, 3, 4, 7, 12};
  const uint8_t alphas[] = {255, 255, 128, 77, 0};
  std::vector<Shape> out;
  for (int i = 0; i < count; ++i) {
    Shape s{static_cast<Shape::Kind>(next(0, 4)), {}};
    const int n = s.kind == Shape::Polygon ? next(3, 7) : 2;
    for (int j = 0; j < n; ++j) s.pts.push_back({next(-15, 55), next(-15, 43)});
    s.penWidth = widths[next(0, 7)];
    s.penClear = next(0, 7) == 0;
    s.brushClear = next(0, 5) == 0;
    s.alpha = alphas[next(0, 4)];
    s.penRgb = static_cast<uint32_t>(next(0, 0xFFFFFF));
    s.brushRgb = static_cast<uint32_t>(next(0, 0xFFFFFF));
    out.push_back(s);
  }
  return out;
}

TEST(CanvasShapesTest, MatchesTheReferenceOnEveryFormat) {
  std::vector<Shape> shapes = Chosen();
  for (const Shape& s : Generated(250)) shapes.push_back(s);
  for (Fmt f : {Fmt::Indexed8, Fmt::RGB555, Fmt::RGB565, Fmt::RGB888, Fmt::XRGB8888}) {
    SCOPED_TRACE(testing::Message() << BitCountOf(f) << " bits, format " << static_cast<int>(f));
    TDirectDrawSurface fast, want;
    for (TDirectDrawSurface* s : {&fast, &want}) {
      s->SetSize(41, 29, f);
      Background(*s);
    }
    const std::vector<uint8_t> padding = Padding(fast);
    // One after the other on the same surfaces, so blends go over earlier shapes.
    for (const Shape& s : shapes) {
      DrawFast(fast.Canvas(), s);
      DrawRef(want, s);
      const std::string diff = Differs(fast, want);
      ASSERT_EQ(diff, "") << Describe(s);
    }
    EXPECT_EQ(Padding(fast), padding);
  }
}

// A line far longer than the surface draws there what its part near the surface draws:
// its pixels along a lattice direction repeat, so both ends are moved out by whole steps.
TEST(CanvasShapesTest, FarEndsDrawWhatTheNearPartDraws) {
  struct Case {
    TPoint a, step;
    int32_t width;
  };
  const std::vector<Case> cases = {
      {{20, 14}, {3, 1}, 1},  {{20, 14}, {-2, 7}, 1}, {{20, 14}, {5, -4}, 1},
      {{20, 14}, {1, 1}, 1},  {{20, 14}, {3, 1}, 6},  {{20, 14}, {-2, 7}, 5},
      {{-3, 30}, {7, -5}, 9}, {{20, 14}, {1, 0}, 4},  {{10, -2}, {0, 1}, 3},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message()
                 << "step " << k.step.X << "," << k.step.Y << " width " << k.width);
    const auto along = [&](int64_t t) {
      return TPoint{static_cast<int32_t>(k.a.X + t * k.step.X),
                    static_cast<int32_t>(k.a.Y + t * k.step.Y)};
    };
    const int64_t far = INT32_MAX / 8;  // every coordinate stays inside 32 bits
    Drawn d(41, 29);
    d.canvas.Pen.Width = k.width;
    d.canvas.MoveTo(along(-far).X, along(-far).Y);
    d.canvas.LineTo(along(far).X, along(far).Y);
    TDirectDrawSurface want;
    want.SetSize(41, 29, Fmt::RGB565);
    ref::Line(want, along(-100), along(100), {0xFF0000, k.width, false});
    EXPECT_EQ(Differs(d.surface, want), "");
    EXPECT_NE(Picture(d.surface).find('#'), std::string::npos);
  }
}

// Beyond the reference's range: with coordinates and widths from the whole 32-bit range, a
// small surface shows exactly the top-left corner of what a larger one shows, so the clip
// changes nothing of what is drawn inside it; and the rows' padding stays untouched.
TEST(CanvasShapesTest, TheClipChangesNothingInsideItOverTheWholeRange) {
  uint32_t seed = 777;
  const auto next = [&] {
    seed = seed * 1664525u + 1013904223u;
    return seed;
  };
  const auto coordinate = [&]() -> int32_t {
    switch (next() % 4) {
      case 0:
        return static_cast<int32_t>(next() % 80) - 20;  // near the surface
      case 1:
        return static_cast<int32_t>(next());  // anywhere
      case 2:
        return next() % 2 ? INT32_MAX - static_cast<int32_t>(next() % 3)
                          : INT32_MIN + static_cast<int32_t>(next() % 3);  // the ends
      default:
        return static_cast<int32_t>(next() >> (1 + next() % 31)) - (1 << 20);  // any scale
    }
  };
  for (Fmt f : {Fmt::RGB565, Fmt::RGB888}) {
    SCOPED_TRACE(BitCountOf(f));
    TDirectDrawSurface small, large;
    small.SetSize(17, 13, f);
    large.SetSize(61, 47, f);
    Background(small);
    Background(large);
    const std::vector<uint8_t> padding = Padding(small);
    for (int i = 0; i < 400; ++i) {
      Shape s{static_cast<Shape::Kind>(next() % 5), {}};
      const int n = s.kind == Shape::Polygon ? 3 + static_cast<int>(next() % 4) : 2;
      for (int j = 0; j < n; ++j) s.pts.push_back({coordinate(), coordinate()});
      const int32_t widths[] = {1, 2, 5, 1 << 20, INT32_MAX, static_cast<int32_t>(next() >> 1)};
      s.penWidth = widths[next() % 6];
      s.brushClear = next() % 5 == 0;
      s.alpha = next() % 2 ? 255 : static_cast<uint8_t>(next());
      s.penRgb = next() & 0xFFFFFF;
      s.brushRgb = next() & 0xFFFFFF;
      DrawFast(small.Canvas(), s);
      DrawFast(large.Canvas(), s);
      for (int32_t y = 0; y < small.Height(); ++y)
        for (int32_t x = 0; x < small.Width(); ++x)
          ASSERT_EQ(small.Pixel(x, y), large.Pixel(x, y)) << x << "," << y << ": " << Describe(s);
    }
    EXPECT_EQ(Padding(small), padding);
  }
}

TEST(CanvasShapesTest, CoordinatesAndWidthsAtTheLimits) {
  constexpr int32_t lo = INT32_MIN, hi = INT32_MAX;
  struct Case {
    const char* name;
    std::function<void(TDirectDrawSurfaceCanvas&)> draw;
    std::function<char(int32_t, int32_t)> want;  // the picture's character at (x, y)
  };
  const std::vector<Case> cases = {
      {"diagonal corner to corner",
       [](auto& c) {
         c.MoveTo(lo, lo);
         c.LineTo(hi, hi);
       },
       [](int32_t x, int32_t y) { return x == y ? '#' : '.'; }},
      {"row end to end",
       [](auto& c) {
         c.MoveTo(hi, 3);
         c.LineTo(lo, 3);
       },
       [](int32_t, int32_t y) { return y == 3 ? '#' : '.'; }},
      {"column end to end, widest pen",
       [](auto& c) {
         c.Pen.Width = hi;
         c.MoveTo(5, lo);
         c.LineTo(5, hi);
       },
       [](int32_t, int32_t) { return '#'; }},
      {"widest pen on a far point",
       [](auto& c) {
         c.Pen.Width = hi;
         c.MoveTo(lo, lo);
         c.LineTo(lo, lo);
       },
       [](int32_t, int32_t) { return '.'; }},
      {"ellipse over the whole plane",
       [](auto& c) {
         c.Pen.Width = 1 << 30;
         c.Ellipse(lo, lo, hi, hi);
       },
       [](int32_t, int32_t) { return 'o'; }},
      {"ellipse over the whole plane, widest pen",
       [](auto& c) {
         c.Pen.Width = hi;
         c.Ellipse(lo, lo, hi, hi);
       },
       [](int32_t, int32_t) { return '#'; }},
      {"rectangle far out but for a corner",
       [](auto& c) {
         c.Pen.Width = 10;
         c.Rectangle(-5, -5, hi, hi);
       },
       [](int32_t x, int32_t y) { return x < 5 || y < 5 ? '#' : 'o'; }},
      {"rectangle with a pen wider than itself",
       [](auto& c) {
         c.Pen.Width = hi;
         c.Rectangle(lo, 4, hi, 9);
       },
       [](int32_t, int32_t y) { return y >= 4 && y < 9 ? '#' : '.'; }},
      {"polygon over the whole plane",
       [](auto& c) {
         c.Pen.Style = TPenStyle::psClear;
         c.Polygon({{lo, lo}, {hi, lo}, {0, hi}});
       },
       [](int32_t, int32_t) { return 'o'; }},
      {"polygon squeezed to a line far away",
       [](auto& c) {
         c.Polygon({{lo, lo}, {hi, lo}, {0, lo}});
       },
       [](int32_t, int32_t) { return '.'; }},
      {"fill the whole plane",
       [](auto& c) {
         c.FillRect({lo, lo, hi, hi});
       },
       [](int32_t, int32_t) { return 'o'; }},
  };
  for (Fmt f : {Fmt::Indexed8, Fmt::RGB888}) {  // both have row padding at this width
    for (const Case& k : cases) {
      SCOPED_TRACE(testing::Message() << k.name << ", " << BitCountOf(f) << " bits");
      Drawn d(13, 11, f);
      const std::vector<uint8_t> padding(Padding(d.surface).size(), 0);
      k.draw(d.canvas);
      std::string want;
      for (int32_t y = 0; y < 11; ++y) {
        for (int32_t x = 0; x < 13; ++x) want += k.want(x, y);
        want += '\n';
      }
      EXPECT_EQ(Picture(d.surface), want);
      EXPECT_EQ(Padding(d.surface), padding);
    }
  }
}

}  // namespace
}  // namespace vd
