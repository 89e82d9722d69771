#include "tools/assetgen/Cursors.h"

#include <gtest/gtest.h>

#include "tests/assetgen/ImageChecks.h"
#include "tools/assetgen/Palette.h"
#include "tools/assetgen/Soldiers.h"

namespace vd::assetgen {
namespace {

bool Solid(const RgbImage& img, int32_t x, int32_t y) {
  return !(img.At(x, y) == kTransparent);
}

TEST(CursorsTest, SelectionMarkerFramesTheSoldierCell) {
  const RgbImage m = SelectionMarker();
  ASSERT_EQ(m.Width, kSoldierWidth);
  ASSERT_EQ(m.Height, kSoldierHeight);
  // Brackets in all four corners, nothing in the middle where the soldier shows.
  const int32_t w = m.Width, h = m.Height;
  for (auto [x, y] : {std::pair{3, 3}, {w - 4, 3}, {3, h - 4}, {w - 4, h - 4}})
    EXPECT_TRUE(Solid(m, x, y)) << x << "," << y;
  for (int32_t y = 12; y < h - 12; ++y)
    for (int32_t x = 12; x < w - 12; ++x) ASSERT_FALSE(Solid(m, x, y)) << x << "," << y;
  // The middle of each side is open too: brackets, not a box.
  EXPECT_FALSE(Solid(m, w / 2, 2));
  EXPECT_FALSE(Solid(m, 2, h / 2));
}

TEST(CursorsTest, MouseCursorIsCentredOnItsHotSpot) {
  const RgbImage c = MouseCursor();
  ASSERT_EQ(c.Width % 2, 1);
  ASSERT_EQ(c.Height % 2, 1);
  // The game draws it at the mouse minus (Width div 2, Height div 2): that pixel is the tip.
  EXPECT_TRUE(Solid(c, c.Width / 2, c.Height / 2));
  // Its shape is symmetric about that pixel.
  for (int32_t y = 0; y < c.Height; ++y)
    for (int32_t x = 0; x < c.Width; ++x)
      ASSERT_EQ(Solid(c, x, y), Solid(c, c.Width - 1 - x, c.Height - 1 - y)) << x << "," << y;
}

TEST(CursorsTest, CursorsFitSixteenColoursExactly) {
  for (const RgbImage& img : {PointerPicture(), SelectionMarker(), MouseCursor()}) {
    const IndexedImage q = Quantize(img, 4);
    EXPECT_LE(q.Palette.size(), 16u);
    EXPECT_EQ(Expand(q).Pixels, img.Pixels);
    EXPECT_GT(test::CountKey(img), 0);
  }
}

}  // namespace
}  // namespace vd::assetgen
