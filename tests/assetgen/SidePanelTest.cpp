#include "tools/assetgen/SidePanel.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/assetgen/ImageChecks.h"

namespace vd::assetgen {
namespace {

double Luma(Rgb c) {
  return 0.299 * c.R + 0.587 * c.G + 0.114 * c.B;
}

TEST(SidePanelTest, OpaquePictureOfThePanelSize) {
  const RgbImage panel = SidePanelPicture();
  EXPECT_EQ(panel.Width, 200);
  EXPECT_EQ(panel.Height, 600);
  EXPECT_EQ(test::CountKey(panel), 0);
  // Not a flat fill: there is something to see.
  EXPECT_GT(test::CountColours(panel), 500u);
}

TEST(SidePanelTest, ArrowPlacesAreLightAndCalm) {
  // The game draws its arrows in black over these places: they must be light and even,
  // and clearly lighter than the panel around the medallion.
  const RgbImage panel = SidePanelPicture();
  const char* names[4] = {"up", "right", "down", "left"};
  for (int k = 0; k < 4; ++k) {
    const PanelSlot& s = kArrowSlots[k];
    double sum = 0, sum2 = 0;
    int32_t n = 0;
    for (int32_t y = s.Top; y < s.Top + s.Height; ++y) {
      for (int32_t x = s.Left; x < s.Left + s.Width; ++x) {
        const double l = Luma(panel.At(x, y));
        sum += l, sum2 += l * l, ++n;
      }
    }
    const double mean = sum / n, spread = std::sqrt(sum2 / n - mean * mean);
    EXPECT_GT(mean, 170) << names[k];
    EXPECT_LT(spread, 14) << names[k];
  }
  double frame = 0;
  for (int32_t y = 0; y < 600; ++y) frame += Luma(panel.At(4, y)) / 600;
  EXPECT_LT(frame, 150);
}

}  // namespace
}  // namespace vd::assetgen
