#include "valdrune/graphics/Surface.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "valdrune/graphics/Picture.h"
#include "valdrune/test/FunctionPicture.h"

namespace vd {
namespace {

using Fmt = TSurfacePixelFormat;
const Fmt kAllFormats[] = {Fmt::Indexed8, Fmt::RGB555, Fmt::RGB565, Fmt::RGB888, Fmt::XRGB8888};

uint32_t PixelMask(Fmt f) {
  const int bits = BitCountOf(f);
  return bits == 32 ? 0xFFFFFFFFu : (1u << bits) - 1;
}

// A picture held as a plain array of 0x00RRGGBB colours, row by row.
test::TFunctionPicture ArrayPicture(int32_t w, int32_t h, std::vector<uint32_t> px) {
  return test::TFunctionPicture(
      w, h, [w, px = std::move(px)](int32_t x, int32_t y) { return px[y * w + x]; });
}

// A source surface whose every pixel is distinct (never 0): 1 + x + 64 * y.
void FillPattern(TDirectDrawSurface& s) {
  for (int32_t y = 0; y < s.Height(); ++y)
    for (int32_t x = 0; x < s.Width(); ++x)
      s.SetPixel(x, y, static_cast<uint32_t>(1 + x + 64 * y) & PixelMask(s.PixelFormat()));
}

std::string Describe(int32_t x, int32_t y, const TRect& r) {
  return "at (" + std::to_string(x) + ", " + std::to_string(y) + ") src (" +
         std::to_string(r.Left) + ", " + std::to_string(r.Top) + ", " + std::to_string(r.Right) +
         ", " + std::to_string(r.Bottom) + ")";
}

// ---------------------------------------------------------------------------------------
// Draw: clipping

struct ClipCase {
  int32_t x, y;
  TRect src;
  int64_t expectedPixels;  // how many destination pixels the copy writes
};

TEST(SurfaceTest, DrawClipsEachRectangleToItsSurface) {
  // A 32 x 8 pattern onto a 100 x 50 destination.
  TDirectDrawSurface src, dst;
  src.SetSize(32, 8, Fmt::RGB565);
  FillPattern(src);
  const TRect full{0, 0, 32, 8};
  const ClipCase cases[] = {
      {10, 10, full, 256},
      {-10, 0, full, 22 * 8},                  // its right 22 columns at X = 0
      {100, 0, full, 0},                       // X equal to the width
      {101, 0, full, 0},                       // X greater than the width
      {0, 50, full, 0},                        // Y equal to the height
      {95, 0, full, 5 * 8},                    // off the right edge
      {0, -3, full, 32 * 5},                   // off the top
      {0, 45, full, 32 * 5},                   // off the bottom
      {-5, -5, full, 27 * 3},                  // off the top-left corner
      {90, 46, full, 10 * 4},                  // off the bottom-right corner
      {-32, 0, full, 0},                       // just off the left
      {0, -8, full, 0},                        // just off the top
      {10, 10, TRect{-4, 0, 28, 8}, 28 * 8},   // source left outside its surface
      {10, 10, TRect{20, 0, 40, 8}, 12 * 8},   // source right outside its surface
      {10, 10, TRect{0, -2, 32, 12}, 32 * 8},  // source top and bottom outside
      {-5, 10, TRect{-3, 0, 32, 8}, 30 * 8},   // both left edges cut: the larger cut wins
      {10, 10, TRect{5, 0, 5, 8}, 0},          // empty source rectangle
      {10, 10, TRect{8, 0, 4, 8}, 0},          // inverted source rectangle
      {INT_MIN, INT_MIN, full, 0},             // far off: no overflow
      {INT_MAX, 0, full, 0},
      {-10, 0, TRect{-5, 0, INT_MAX, 8}, 27 * 8},  // huge source, cut to the surface
      {-10, 0, TRect{INT_MIN, 0, INT_MAX, 8}, 0},  // its pixels lie far to the right
  };
  for (const ClipCase& c : cases) {
    SCOPED_TRACE(Describe(c.x, c.y, c.src));
    dst.SetSize(100, 50, Fmt::RGB565);
    dst.Draw(c.x, c.y, c.src, src, false);
    // Pixel by pixel: a destination pixel shows the source pixel it lies over when both
    // lie inside their surfaces and inside the copied rectangle.
    int64_t written = 0;
    for (int32_t dy = 0; dy < 50; ++dy)
      for (int32_t dx = 0; dx < 100; ++dx) {
        const int64_t sx = int64_t{c.src.Left} + dx - c.x, sy = int64_t{c.src.Top} + dy - c.y;
        const bool inside = sx >= c.src.Left && sx < c.src.Right && sy >= c.src.Top &&
                            sy < c.src.Bottom && sx >= 0 && sx < 32 && sy >= 0 && sy < 8;
        const uint32_t want = inside ? static_cast<uint32_t>(1 + sx + 64 * sy) : 0;
        ASSERT_EQ(dst.Pixel(dx, dy), want) << "pixel (" << dx << ", " << dy << ")";
        written += inside;
      }
    EXPECT_EQ(written, c.expectedPixels);
  }
}

TEST(SurfaceTest, DrawAtMinusTenShowsTheRightColumnsAtTheLeftEdge) {
  TDirectDrawSurface src, dst;
  src.SetSize(32, 4, Fmt::RGB565);
  FillPattern(src);
  dst.SetSize(40, 4, Fmt::RGB565);
  dst.Draw(-10, 0, TRect{0, 0, 32, 4}, src, false);
  EXPECT_EQ(dst.Pixel(0, 0), src.Pixel(10, 0));
  EXPECT_EQ(dst.Pixel(21, 3), src.Pixel(31, 3));
  EXPECT_EQ(dst.Pixel(22, 0), 0u);
}

TEST(SurfaceTest, DrawNeedsTheSameFormatAndAnUnemptyDestination) {
  TDirectDrawSurface src, dst;
  src.SetSize(4, 4, Fmt::RGB565);
  src.Fill(0x1234);
  dst.SetSize(4, 4, Fmt::RGB555);
  dst.Draw(0, 0, TRect{0, 0, 4, 4}, src, false);
  EXPECT_EQ(dst.Pixel(0, 0), 0u);
  TDirectDrawSurface none;
  none.SetSize(0, 4, Fmt::RGB565);
  none.Draw(0, 0, TRect{0, 0, 4, 4}, src, false);  // nothing to draw on, no fault
  EXPECT_TRUE(none.Empty());
}

TEST(SurfaceTest, DrawWithinOneSurfaceReadsTheSourceBeforeWriting) {
  TDirectDrawSurface s;
  s.SetSize(16, 4, Fmt::RGB565);
  FillPattern(s);
  std::vector<uint32_t> before;
  for (int32_t x = 0; x < 16; ++x) before.push_back(s.Pixel(x, 1));
  s.Draw(3, 0, TRect{0, 0, 10, 4}, s, false);  // overlapping, moving right
  for (int32_t x = 0; x < 10; ++x) EXPECT_EQ(s.Pixel(3 + x, 1), before[x]) << x;
}

// ---------------------------------------------------------------------------------------
// Draw: keyed and unkeyed copies, every depth

TEST(SurfaceTest, KeyedCopyLeavesOutKeyPixelsUnkeyedCopiesThem) {
  for (Fmt f : kAllFormats) {
    SCOPED_TRACE(BitCountOf(f));
    TDirectDrawSurface src, dst;
    src.SetSize(7, 3, f);
    FillPattern(src);
    const uint32_t key = src.Pixel(2, 1);
    src.SetPixel(5, 0, key);
    src.SetColorKey(key);
    const uint32_t background = 0xA5A5A5A5u & PixelMask(f);

    dst.SetSize(9, 5, f);
    dst.Fill(background);
    dst.Draw(1, 1, TRect{0, 0, 7, 3}, src, true);
    for (int32_t y = 0; y < 3; ++y)
      for (int32_t x = 0; x < 7; ++x) {
        const uint32_t s = src.Pixel(x, y);
        EXPECT_EQ(dst.Pixel(x + 1, y + 1), s == key ? background : s) << x << "," << y;
      }
    EXPECT_EQ(dst.Pixel(0, 0), background);

    dst.Fill(background);
    dst.Draw(1, 1, TRect{0, 0, 7, 3}, src, false);
    EXPECT_EQ(dst.Pixel(3, 2), key);
    EXPECT_EQ(dst.Pixel(6, 1), key);
  }
}

TEST(SurfaceTest, KeyComparesWholePixelsNotSingleBytes) {
  // A 16-bit pixel sharing its low byte with the key is still drawn.
  TDirectDrawSurface src, dst;
  src.SetSize(2, 1, Fmt::RGB565);
  src.SetPixel(0, 0, 0xF81F);
  src.SetPixel(1, 0, 0x001F);
  src.SetColorKey(0xF81F);
  dst.SetSize(2, 1, Fmt::RGB565);
  dst.Draw(0, 0, TRect{0, 0, 2, 1}, src, true);
  EXPECT_EQ(dst.Pixel(0, 0), 0u);
  EXPECT_EQ(dst.Pixel(1, 0), 0x001Fu);
}

// ---------------------------------------------------------------------------------------
// Colours

TEST(SurfaceTest, ConvertsColoursToEachFormat) {
  struct Row {
    Fmt f;
    uint8_t r, g, b;
    uint32_t pixel, back;  // the pixel value and the colour it shows
  };
  const Row rows[] = {
      {Fmt::RGB565, 255, 255, 255, 0xFFFF, 0xFFFFFF},
      {Fmt::RGB565, 255, 0, 255, 0xF81F, 0xFF00FF},
      {Fmt::RGB565, 0x12, 0x34, 0x56, (0x12 >> 3) << 11 | (0x34 >> 2) << 5 | 0x56 >> 3, 0x103452},
      {Fmt::RGB555, 255, 255, 255, 0x7FFF, 0xFFFFFF},
      {Fmt::RGB555, 0, 255, 0, 0x03E0, 0x00FF00},
      {Fmt::RGB555, 0x12, 0x34, 0x56, (0x12 >> 3) << 10 | (0x34 >> 3) << 5 | 0x56 >> 3, 0x103152},
      {Fmt::RGB888, 0x12, 0x34, 0x56, 0x123456, 0x123456},
      {Fmt::XRGB8888, 0x12, 0x34, 0x56, 0x123456, 0x123456},
      {Fmt::Indexed8, 0, 0, 0, 0, 0},
      {Fmt::Indexed8, 255, 255, 255, 215, 0xFFFFFF},
      {Fmt::Indexed8, 255, 0, 0, 180, 0xFF0000},
      {Fmt::Indexed8, 250, 250, 250, 255, 0xF9F9F9},  // the nearest is the lightest grey
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(BitCountOf(row.f)) + " bits, colour " + std::to_string(row.r) +
                 "," + std::to_string(row.g) + "," + std::to_string(row.b));
    TDirectDrawSurface s;
    s.SetSize(1, 1, row.f);
    EXPECT_EQ(s.ConvertRGB(row.r, row.g, row.b), row.pixel);
    EXPECT_EQ(s.PixelToRGB(row.pixel), row.back);
  }
}

TEST(SurfaceTest, EightBitSurfacesFindEveryPaletteEntry) {
  TDirectDrawSurface s;
  s.SetSize(1, 1, Fmt::Indexed8);
  ASSERT_EQ(s.Palette().size(), 256u);
  for (uint32_t i = 0; i < 256; ++i) {
    const uint32_t c = s.Palette()[i];
    EXPECT_EQ(s.ConvertRGB(c >> 16, (c >> 8) & 0xFF, c & 0xFF), i);
    EXPECT_EQ(s.PixelToRGB(i), c);
  }
  s.Palette().assign(2, 0x00FF00);  // a short palette: the rest counts as absent
  s.Palette()[0] = 0;
  EXPECT_EQ(s.ConvertRGB(0, 200, 0), 1u);
  EXPECT_EQ(s.PixelToRGB(7), 0u);
}

TEST(SurfaceTest, PictureColoursMatchTheKeyMadeFromTheSameColourAtEveryDepth) {
  // A transparent colour, two colours beside it, and ordinary ones.
  const uint32_t transparent = 0xFF00FF;
  const std::vector<uint32_t> px = {0xFF00FF, 0xFE01FE, 0xF000F0, 0x00FF00,
                                    0x123456, 0xFF00FF, 0x000000, 0xFFFFFF};
  const test::TFunctionPicture picture = ArrayPicture(4, 2, px);
  for (Fmt f : kAllFormats) {
    SCOPED_TRACE(BitCountOf(f));
    TDirectDrawSurface s;
    s.LoadFromGraphicRect(picture, TRect{0, 0, 4, 2}, f, false);
    ASSERT_EQ(s.Width(), 4);
    ASSERT_EQ(s.Height(), 2);
    s.SetColorKey(s.ConvertRGB(0xFF, 0x00, 0xFF));
    for (int32_t i = 0; i < 8; ++i) {
      const uint32_t c = px[i];
      // Every pixel holds exactly what ConvertRGB makes of its colour...
      EXPECT_EQ(s.Pixel(i % 4, i / 4), s.ConvertRGB(c >> 16, (c >> 8) & 0xFF, c & 0xFF)) << i;
    }
    // ...so the transparent colour's pixels are keyed out; distinct pixels are drawn.
    TDirectDrawSurface dst;
    dst.SetSize(4, 2, f);
    const uint32_t background = s.ConvertRGB(0x00, 0x00, 0xFF);
    dst.Fill(background);
    dst.Draw(0, 0, TRect{0, 0, 4, 2}, s, true);
    for (int32_t i = 0; i < 8; ++i) {
      const bool keyed = s.Pixel(i % 4, i / 4) == s.ColorKey();
      if (px[i] == transparent) {
        EXPECT_TRUE(keyed) << i;
      }
      EXPECT_EQ(dst.Pixel(i % 4, i / 4), keyed ? background : s.Pixel(i % 4, i / 4)) << i;
    }
    EXPECT_NE(dst.Pixel(3, 0), background);  // green is drawn at every depth
  }
}

TEST(SurfaceTest, LoadFromGraphicRectCopiesThatRectangle) {
  std::vector<uint32_t> px(8 * 6);
  for (size_t i = 0; i < px.size(); ++i) px[i] = static_cast<uint32_t>(i * 0x030507);
  const test::TFunctionPicture picture = ArrayPicture(8, 6, px);
  TDirectDrawSurface s;
  s.LoadFromGraphicRect(picture, TRect{2, 1, 7, 4}, Fmt::XRGB8888, true);
  EXPECT_EQ(s.Width(), 5);
  EXPECT_EQ(s.Height(), 3);
  EXPECT_TRUE(s.IsSystemMemory());
  for (int32_t y = 0; y < 3; ++y)
    for (int32_t x = 0; x < 5; ++x)
      EXPECT_EQ(s.Pixel(x, y), px[(y + 1) * 8 + x + 2] & 0xFFFFFF) << x << "," << y;

  // Rows of the rectangle beyond the picture come out black.
  s.LoadFromGraphicRect(picture, TRect{6, 4, 10, 8}, Fmt::RGB565, false);
  EXPECT_EQ(s.Width(), 4);
  EXPECT_EQ(s.Pixel(0, 0),
            s.ConvertRGB(px[4 * 8 + 6] >> 16, (px[4 * 8 + 6] >> 8) & 0xFF, px[4 * 8 + 6] & 0xFF));
  EXPECT_EQ(s.Pixel(3, 3), 0u);
}

// ---------------------------------------------------------------------------------------
// Size and placement

TEST(SurfaceTest, SizesOfZeroOrLessHoldNothing) {
  for (auto [w, h] : {std::pair{0, 5}, {5, 0}, {-1, 5}, {5, -7}}) {
    TDirectDrawSurface s;
    s.SetSize(w, h, Fmt::RGB565);
    EXPECT_TRUE(s.Empty());
    EXPECT_EQ(s.Width(), 0);
    EXPECT_EQ(s.Height(), 0);
    TLockInfo info;
    EXPECT_FALSE(s.Lock(nullptr, info));
    s.Fill(0xFFFF);  // nothing to fill, no fault
    EXPECT_EQ(s.Pixel(0, 0), 0u);
  }
}

TEST(SurfaceTest, PlacementCountsVideoMemoryAndFallsBackToSystemMemory) {
  TDirectDrawSurface::SetVideoMemoryBudget(64 * 128 + 100);
  {
    TDirectDrawSurface video, system, fallback;
    video.SetSize(64, 64, Fmt::RGB565);
    EXPECT_FALSE(video.IsSystemMemory());
    EXPECT_EQ(TDirectDrawSurface::VideoMemoryFree(), 100);
    system.SetSize(64, 64, Fmt::RGB565, true);
    EXPECT_TRUE(system.IsSystemMemory());
    EXPECT_EQ(TDirectDrawSurface::VideoMemoryFree(), 100);

    // With video memory short, the surface is made in system memory instead.
    fallback.SetSize(10, 10, Fmt::RGB565);
    EXPECT_TRUE(fallback.IsSystemMemory());
    EXPECT_EQ(fallback.Pixel(9, 9), 0u);
    video.SetSize(0, 0, Fmt::RGB565);  // gives its share back
    fallback.SetSize(10, 10, Fmt::RGB565);
    EXPECT_FALSE(fallback.IsSystemMemory());
    EXPECT_EQ(TDirectDrawSurface::VideoMemoryFree(), 64 * 128 + 100 - 10 * 20);
  }
  EXPECT_EQ(TDirectDrawSurface::VideoMemoryFree(), 64 * 128 + 100);
  TDirectDrawSurface::SetVideoMemoryBudget(int64_t{64} << 20);
}

TEST(SurfaceTest, ASurfaceNoMemoryCanHoldCannotBeMade) {
  TDirectDrawSurface s;
  s.SetSize(4, 4, Fmt::RGB565);
  try {
    s.SetSize(100000, 100000, Fmt::XRGB8888, false);
    FAIL() << "no error";
  } catch (const EDirectDrawSurfaceError& e) {
    EXPECT_EQ(e.Message, "Surface cannot be made");
  }
  EXPECT_TRUE(s.Empty());
  EXPECT_THROW(s.SetSize(INT_MAX, INT_MAX, Fmt::RGB888, true), EDirectDrawSurfaceError);
}

TEST(SurfaceTest, RowsStartOnFourByteBoundaries) {
  const std::pair<Fmt, int32_t> rows[] = {
      {Fmt::Indexed8, 8}, {Fmt::RGB565, 12}, {Fmt::RGB888, 16}, {Fmt::XRGB8888, 20}};
  for (auto [f, pitch] : rows) {
    TDirectDrawSurface s;
    s.SetSize(5, 2, f);
    EXPECT_EQ(s.Pitch(), pitch) << BitCountOf(f);
  }
}

// ---------------------------------------------------------------------------------------
// Lock, fill, pixels

TEST(SurfaceTest, LockGivesTheRectanglesTopLeftPixelAndFailsWhenLocked) {
  TDirectDrawSurface s;
  s.SetSize(10, 6, Fmt::RGB888);
  s.SetColorKey(0x00FF00);
  s.SetPixel(3, 2, 0xABCDEF);
  TLockInfo info;
  const TRect r{3, 2, 8, 5};
  ASSERT_TRUE(s.Lock(&r, info));
  EXPECT_TRUE(s.Locked());
  EXPECT_EQ(info.Bits, s.Bits() + 2 * s.Pitch() + 3 * 3);
  EXPECT_EQ(info.Pitch, s.Pitch());
  EXPECT_EQ(info.BitCount, 24);
  EXPECT_EQ(info.ColorKey, 0x00FF00u);
  EXPECT_EQ(info.Bits[0] | info.Bits[1] << 8 | info.Bits[2] << 16, 0xABCDEF);

  TLockInfo second;
  EXPECT_FALSE(s.Lock(nullptr, second));  // already locked
  EXPECT_EQ(second.Bits, nullptr);
  s.Unlock();
  EXPECT_FALSE(s.Locked());
  ASSERT_TRUE(s.Lock(nullptr, second));
  EXPECT_EQ(second.Bits, s.Bits());
  s.Unlock();

  for (const TRect& bad : {TRect{0, 0, 0, 5}, TRect{-1, 0, 4, 4}, TRect{5, 0, 11, 4},
                           TRect{0, 3, 4, 7}, TRect{6, 0, 4, 4}}) {
    EXPECT_FALSE(s.Lock(&bad, info));
    EXPECT_FALSE(s.Locked());
  }
}

TEST(SurfaceTest, FillIsClippedToTheSurface) {
  for (Fmt f : kAllFormats) {
    TDirectDrawSurface s;
    s.SetSize(6, 4, f);
    const uint32_t v = 0x89ABCDEFu & PixelMask(f);
    const TRect r{-3, 2, 2, 10};
    s.Fill(v, &r);
    for (int32_t y = 0; y < 4; ++y)
      for (int32_t x = 0; x < 6; ++x)
        EXPECT_EQ(s.Pixel(x, y), (x < 2 && y >= 2) ? v : 0u) << BitCountOf(f);
    s.Fill(1);
    EXPECT_EQ(s.Pixel(5, 3), 1u);
  }
}

TEST(SurfaceTest, PixelsOutsideTheSurfaceReadZeroAndIgnoreWrites) {
  TDirectDrawSurface s;
  s.SetSize(2, 2, Fmt::RGB565);
  s.Fill(7);
  s.SetPixel(-1, 0, 9);
  s.SetPixel(2, 1, 9);
  EXPECT_EQ(s.Pixel(-1, 0), 0u);
  EXPECT_EQ(s.Pixel(0, 2), 0u);
  EXPECT_EQ(s.Pixel(1, 1), 7u);
}

}  // namespace
}  // namespace vd

namespace vd {
namespace {

// One colour convention: the same colour given as a TColor, as 0x00RRGGBB and as raw pixels
// of each surface format lands on the same pixels.
TEST(SurfaceColorTest, TColorsFillEveryFormatAsTheirRGBConvertsInIt) {
  static_assert(ColorFromRGB(0x112233) == RGB(0x11, 0x22, 0x33));
  static_assert(ColorToRGB(RGB(0x11, 0x22, 0x33)) == 0x112233u);
  static_assert(ColorToRGB(clRed) == 0xFF0000u && ColorFromRGB(0xFF0000) == clRed);
  static_assert(ColorFromRGB(0xAB112233u) == ColorFromRGB(0x112233));
  struct TCase {
    TSurfacePixelFormat Format;
    TColor Color;
    uint32_t Pixel;
  };
  const TCase cases[] = {
      {TSurfacePixelFormat::RGB565, clRed, 0xF800},
      {TSurfacePixelFormat::RGB565, RGB(0, 0, 0xFF), 0x001F},
      {TSurfacePixelFormat::RGB555, RGB(0, 0xFF, 0), 0x03E0},
      {TSurfacePixelFormat::RGB888, RGB(0x11, 0x22, 0x33), 0x112233},
      {TSurfacePixelFormat::XRGB8888, ColorFromRGB(0x445566), 0x445566},
  };
  for (const TCase& c : cases) {
    TDirectDrawSurface s;
    s.SetSize(3, 2, c.Format);
    EXPECT_EQ(s.ColorPixel(c.Color), c.Pixel) << int(c.Format);
    const TRect part{1, 0, 3, 1};
    s.Fill(0);
    s.FillColor(c.Color, &part);
    EXPECT_EQ(s.Pixel(0, 0), 0u) << int(c.Format);
    EXPECT_EQ(s.Pixel(2, 0), c.Pixel) << int(c.Format);
    EXPECT_EQ(s.Pixel(1, 1), 0u) << int(c.Format);
  }
}

}  // namespace
}  // namespace vd
