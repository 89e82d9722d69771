#include "tools/assetgen/Ground.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/assetgen/ImageChecks.h"

namespace vd::assetgen {
namespace {

using test::CountKey;
using test::SeamRatio;

TEST(GroundTest, GrassIsAnOpaqueSeamlessCell) {
  const RgbImage grass = GrassCell();
  ASSERT_EQ(grass.Width, 64);
  ASSERT_EQ(grass.Height, 64);
  EXPECT_EQ(CountKey(grass), 0);
  EXPECT_LT(SeamRatio(grass), 1.35);
  // The measure does see a seam: the same grass cut to a width that breaks its period.
  EXPECT_GT(SeamRatio(grass.Crop(0, 0, 41, 37)), 1.35);
}

TEST(GroundTest, WallIsAnOpaqueSeamlessCell) {
  const RgbImage wall = WallCell();
  ASSERT_EQ(wall.Width, 48);
  ASSERT_EQ(wall.Height, 48);
  EXPECT_EQ(CountKey(wall), 0);
  EXPECT_LT(SeamRatio(wall), 1.35);
}

TEST(GroundTest, PebblesLeaveGrassShowingAndTileTheirMask) {
  const RgbImage pebbles = PebbleCell();
  ASSERT_EQ(pebbles.Width, 32);
  ASSERT_EQ(pebbles.Height, 32);
  const double clear = CountKey(pebbles) / 1024.0;
  EXPECT_GT(clear, 0.2);  // grass between the stones
  EXPECT_LT(clear, 0.7);  // but mostly stones
  // Stones continue across the cell's edges: as many stones touch the last column as in
  // any column, so the block does not show a grid of empty gutters.
  auto opaqueIn = [&](int32_t x) {
    int32_t n = 0;
    for (int32_t y = 0; y < 32; ++y) n += pebbles.At(x, y) == kTransparent ? 0 : 1;
    return n;
  };
  double mean = 0;
  for (int32_t x = 0; x < 32; ++x) mean += opaqueIn(x) / 32.0;
  EXPECT_GT(std::min(opaqueIn(0), opaqueIn(31)), mean * 0.4);
}

}  // namespace
}  // namespace vd::assetgen
