#include "tools/assetgen/Soldiers.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/assetgen/ImageChecks.h"

namespace vd::assetgen {
namespace {

int32_t DifferentPixels(const RgbImage& a, const RgbImage& b) {
  int32_t n = 0;
  for (size_t i = 0; i < a.Pixels.size(); ++i) n += a.Pixels[i] == b.Pixels[i] ? 0 : 1;
  return n;
}

class SoldierTest : public ::testing::TestWithParam<SoldierKind> {
 protected:
  void SetUp() override {
    sheet_ = SoldierSheet(GetParam());
    for (int32_t d = 0; d < kSoldierDirections; ++d)
      for (int32_t f = 0; f < kSoldierFrames; ++f)
        frames_.push_back(
            sheet_.Crop(f * kSoldierWidth, d * kSoldierHeight, kSoldierWidth, kSoldierHeight));
  }
  // Pattern k as the image list cuts the sheet: row-major cells of 40 x 50.
  const RgbImage& Pattern(int32_t k) const { return frames_[static_cast<size_t>(k)]; }
  RgbImage sheet_;
  std::vector<RgbImage> frames_;
};

TEST_P(SoldierTest, SheetHoldsFortyPatternsInDirectionRows) {
  EXPECT_EQ(sheet_.Width, 5 * 40);
  EXPECT_EQ(sheet_.Height, 8 * 50);
  // Pattern 5 * d + f is frame f of direction d.
  for (int32_t k : {0, 7, 14, 23, 39})
    EXPECT_EQ(DifferentPixels(Pattern(k), SoldierFrame(GetParam(), k / 5, k % 5)), 0) << k;
}

TEST_P(SoldierTest, EveryPatternStandsFreeOnTheKey) {
  for (int32_t k = 0; k < 40; ++k) {
    const RgbImage& p = Pattern(k);
    int32_t opaque = 0, border = 0;
    for (int32_t y = 0; y < p.Height; ++y) {
      for (int32_t x = 0; x < p.Width; ++x) {
        const bool solid = !(p.At(x, y) == kTransparent);
        opaque += solid;
        if (x == 0 || y == 0 || x == p.Width - 1 || y == p.Height - 1) border += solid;
      }
    }
    EXPECT_EQ(border, 0) << "pattern " << k << " touches its cell's edge";
    EXPECT_GT(opaque, 350) << "pattern " << k << " is too small to read";
    EXPECT_LT(opaque, 1200) << "pattern " << k << " fills its cell";
  }
}

TEST_P(SoldierTest, FramesAndDirectionsAllDiffer) {
  for (int32_t d = 0; d < 8; ++d) {
    for (int32_t f = 0; f < 5; ++f) {
      // Consecutive frames (wrapping, as the walk loops) show a visible step.
      EXPECT_GT(DifferentPixels(Pattern(5 * d + f), Pattern(5 * d + (f + 1) % 5)), 25)
          << "direction " << d << " frame " << f;
    }
    for (int32_t e = d + 1; e < 8; ++e)
      EXPECT_GT(DifferentPixels(Pattern(5 * d), Pattern(5 * e)), 120)
          << "directions " << d << " and " << e;
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, SoldierTest,
                         ::testing::Values(SoldierKind::Archer, SoldierKind::Grunt),
                         [](const auto& info) {
                           return info.param == SoldierKind::Archer ? std::string("Archer")
                                                                    : std::string("Grunt");
                         });

TEST(SoldierKindsTest, ArcherAndGruntLookDifferent) {
  for (int32_t d = 0; d < 8; ++d) {
    const RgbImage a = SoldierFrame(SoldierKind::Archer, d, 0);
    const RgbImage g = SoldierFrame(SoldierKind::Grunt, d, 0);
    EXPECT_GT(DifferentPixels(a, g), 400) << d;
  }
}

}  // namespace
}  // namespace vd::assetgen
