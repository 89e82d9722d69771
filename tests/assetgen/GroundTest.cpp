#include "tools/assetgen/Ground.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "tests/assetgen/ImageChecks.h"

namespace vd::assetgen {
namespace {

using test::CountKey;
using test::IsKey;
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

// `img` repeated `n` x `n` times, as a block of the layer draws it.
RgbImage Tiled(const RgbImage& img, int32_t n) {
  RgbImage out(img.Width * n, img.Height * n);
  for (int32_t r = 0; r < n; ++r)
    for (int32_t c = 0; c < n; ++c) out.Blit(img, c * img.Width, r * img.Height, false);
  return out;
}

// Stone pixels are grey (red at least green); the dithered shadows between stones are dark green.
bool IsStone(Rgb c) {
  return !IsKey(c) && c.R >= c.G;
}

// How many stones (4-connected groups of stone pixels) of `img` have pixels on both sides of
// column `at` (between at - 1 and at), or of row `at` when `rows` is set.
int32_t StonesAcross(const RgbImage& img, int32_t at, bool rows) {
  std::vector<int32_t> label(img.Pixels.size(), -1);
  int32_t across = 0, next = 0;
  for (int32_t y0 = 0; y0 < img.Height; ++y0) {
    for (int32_t x0 = 0; x0 < img.Width; ++x0) {
      if (!IsStone(img.At(x0, y0)) || label[static_cast<size_t>(y0) * img.Width + x0] >= 0)
        continue;
      bool before = false, after = false;
      std::vector<std::pair<int32_t, int32_t>> todo{{x0, y0}};
      label[static_cast<size_t>(y0) * img.Width + x0] = next;
      while (!todo.empty()) {
        const auto [x, y] = todo.back();
        todo.pop_back();
        ((rows ? y : x) < at ? before : after) = true;
        const int32_t dx[4] = {1, -1, 0, 0}, dy[4] = {0, 0, 1, -1};
        for (int k = 0; k < 4; ++k) {
          const int32_t nx = x + dx[k], ny = y + dy[k];
          if (nx < 0 || ny < 0 || nx >= img.Width || ny >= img.Height) continue;
          int32_t& l = label[static_cast<size_t>(ny) * img.Width + nx];
          if (l >= 0 || !IsStone(img.At(nx, ny))) continue;
          l = next, todo.push_back({nx, ny});
        }
      }
      ++next;
      across += before && after ? 1 : 0;
    }
  }
  return across;
}

TEST(GroundTest, PebblesLeaveGrassShowing) {
  const RgbImage pebbles = PebbleCell();
  ASSERT_EQ(pebbles.Width, 32);
  ASSERT_EQ(pebbles.Height, 32);
  const double clear = CountKey(pebbles) / 1024.0;
  EXPECT_GT(clear, 0.2);  // grass between the stones
  EXPECT_LT(clear, 0.7);  // but mostly stones
}

TEST(GroundTest, PebbleCellTilesWithStonesAcrossItsEdges) {
  const RgbImage pebbles = PebbleCell();
  // Where cells meet, stones go on from one cell into the next: in a 2 x 2 block, several
  // stones lie across the joint between the columns and across the joint between the rows.
  const RgbImage block = Tiled(pebbles, 2);
  EXPECT_GE(StonesAcross(block, 32, false), 3) << "left and right edges";
  EXPECT_GE(StonesAcross(block, 32, true), 3) << "top and bottom edges";
  // The count does see stones that stop at the edge: the same cell with its border cleared.
  RgbImage inside = pebbles;
  for (int32_t i = 0; i < 32; ++i)
    inside.At(0, i) = inside.At(31, i) = inside.At(i, 0) = inside.At(i, 31) = kTransparent;
  const RgbImage bordered = Tiled(inside, 2);
  EXPECT_EQ(StonesAcross(bordered, 32, false), 0);
  EXPECT_EQ(StonesAcross(bordered, 32, true), 0);
}

TEST(GroundTest, PebblesSpreadEvenlySoNoGridShows) {
  // A bare or crowded patch repeats every 32 pixels and draws a grid over the block: every
  // 8 x 8 window of the cell, wrapping around its edges, is mostly but not wholly stone.
  const RgbImage pebbles = PebbleCell();
  double least = 1, most = 0;
  for (int32_t y0 = 0; y0 < 32; ++y0) {
    for (int32_t x0 = 0; x0 < 32; ++x0) {
      int32_t solid = 0;
      for (int32_t y = y0; y < y0 + 8; ++y)
        for (int32_t x = x0; x < x0 + 8; ++x) solid += IsKey(pebbles.At(x % 32, y % 32)) ? 0 : 1;
      least = std::min(least, solid / 64.0), most = std::max(most, solid / 64.0);
    }
  }
  EXPECT_GT(least, 0.4);
  EXPECT_LT(most, 0.95);
}

}  // namespace
}  // namespace vd::assetgen
