#include "tools/assetgen/Figure.h"

#include <gtest/gtest.h>

namespace vd::assetgen {
namespace {

// A grey ball with a red nose on its front (+y in the figure's frame).
Figure BallWithNose() {
  Figure f;
  f.Add(Figure::MakeSphere({0, 0, 8}, 6, 0));
  f.Add(Figure::MakeSphere({0, 7, 8}, 2, 1));
  return f;
}

const std::vector<Material> kMaterials = {
    {{{40, 40, 40}, {90, 90, 90}, {150, 150, 150}, {210, 210, 210}}},
    {{{120, 0, 0}, {160, 0, 0}, {200, 0, 0}, {240, 0, 0}}},
};

bool IsNose(Rgb c) {
  return c.G == 0 && c.B == 0 && c.R >= 120;
}

// Centre of the nose's pixels, or (-1, -1) when it is hidden.
std::pair<double, double> NoseCentre(const RgbImage& img) {
  double sx = 0, sy = 0;
  int n = 0;
  for (int32_t y = 0; y < img.Height; ++y)
    for (int32_t x = 0; x < img.Width; ++x)
      if (IsNose(img.At(x, y))) sx += x, sy += y, ++n;
  return n == 0 ? std::pair{-1.0, -1.0} : std::pair{sx / n, sy / n};
}

TEST(FigureTest, YawTurnsTheFrontToTheNamedSide) {
  RenderSettings st;
  st.Width = 40, st.Height = 40, st.AnchorX = 20, st.AnchorY = 30;
  const Figure f = BallWithNose();
  st.Yaw = kPi / 2;  // right
  const auto right = NoseCentre(RenderFigure(f, kMaterials, st));
  st.Yaw = 3 * kPi / 2;  // left
  const auto left = NoseCentre(RenderFigure(f, kMaterials, st));
  st.Yaw = kPi;  // down: the front faces the viewer
  const auto down = NoseCentre(RenderFigure(f, kMaterials, st));
  st.Yaw = 0;  // up: the front faces away and hides behind the ball
  const auto up = NoseCentre(RenderFigure(f, kMaterials, st));
  EXPECT_GT(right.first, 25);
  EXPECT_LT(left.first, 15);
  EXPECT_NEAR(down.first, 19.5, 1.0);
  EXPECT_EQ(up.first, -1.0);
  // Seen from above, a point nearer the viewer lies lower in the picture.
  EXPECT_GT(down.second, right.second);
}

TEST(FigureTest, LitFromTheLeftAndOutlined) {
  RenderSettings st;
  st.Width = 30, st.Height = 30, st.AnchorX = 15, st.AnchorY = 24, st.ShadowRadiusX = 0.1;
  Figure f;
  f.Add(Figure::MakeSphere({0, 0, 8}, 7, 0));
  const RgbImage img = RenderFigure(f, kMaterials, st);
  // Along the ball's middle row: the first pixel in from each side is the outline, and the
  // left half is brighter than the right.
  int32_t row = -1;
  for (int32_t y = 0; y < img.Height && row < 0; ++y)
    if (img.At(15, y) == st.Outline) row = y + 7;  // about the ball's middle
  ASSERT_GE(row, 0);
  int32_t first = 0, last = img.Width - 1;
  while (first < img.Width && img.At(first, row) == kTransparent) ++first;
  while (last > 0 && img.At(last, row) == kTransparent) --last;
  ASSERT_LT(first, last);
  EXPECT_EQ(img.At(first, row), st.Outline);
  EXPECT_EQ(img.At(last, row), st.Outline);
  double leftSum = 0, rightSum = 0;
  for (int32_t x = first + 1; x < 15; ++x) leftSum += img.At(x, row).R;
  for (int32_t x = 16; x < last; ++x) rightSum += img.At(x, row).R;
  EXPECT_GT(leftSum / (15 - first - 1), rightSum / (last - 16) + 20);
}

}  // namespace
}  // namespace vd::assetgen
