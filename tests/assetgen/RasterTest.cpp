/*
 * Checks the drawing basics: sine and cosine, repeating noise, the seeded generator and the colour
 * key helpers. Each test sweeps a range of inputs and compares results with the standard library,
 * with a shifted copy, with a second generator or with the reduced key. The sweeps stop at the
 * first mismatch, and the colour sweep prints the input that caused it.
 */
#include "tools/assetgen/Raster.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vd::assetgen {
namespace {

TEST(RasterTest, OwnSineMatchesTheLibrary) {
  // Covers about three full turns on each side of zero, so negative angles and reduction to one
  // period are tested as well.
  for (double x = -20.0; x <= 20.0; x += 0.0137) {
    ASSERT_NEAR(Sin(x), std::sin(x), 1e-10) << x;
    ASSERT_NEAR(Cos(x), std::cos(x), 1e-10) << x;
  }
}

TEST(RasterTest, PeriodicNoiseRepeats) {
  for (double y = 0; y < 4; y += 0.37)
    for (double x = 0; x < 4; x += 0.41) {
      ASSERT_NEAR(PeriodicNoise(x, y, 4, 9u), PeriodicNoise(x + 4, y, 4, 9u), 1e-12);
      // Going back by 8 is two periods of 4 and makes y negative, so wrapping must also work below
      // zero.
      ASSERT_NEAR(PeriodicNoise(x, y, 4, 9u), PeriodicNoise(x, y - 8, 4, 9u), 1e-12);
      ASSERT_NEAR(PeriodicFbm(x, y, 4, 3, 9u), PeriodicFbm(x + 4, y + 4, 4, 3, 9u), 1e-12);
    }
}

TEST(RasterTest, RandomIsSeededAndStaysInRange) {
  Random a(42), b(42), c(43);
  bool differs = false;
  for (int i = 0; i < 1000; ++i) {
    const uint64_t va = a.Next();
    ASSERT_EQ(va, b.Next());
    // One differing value is enough, as two seeds may agree on single draws.
    differs |= va != c.Next();
  }
  EXPECT_TRUE(differs);
  Random r(7);
  bool low = false, high = false;
  for (int i = 0; i < 2000; ++i) {
    const int32_t v = r.Int(-3, 3);
    ASSERT_GE(v, -3);
    ASSERT_LE(v, 3);
    // Both ends belong to the range, so 2000 draws must reach -3 and 3 as well as stay between
    // them.
    low |= v == -3, high |= v == 3;
    const double u = r.Unit();
    ASSERT_GE(u, 0.0);
    ASSERT_LT(u, 1.0);
  }
  EXPECT_TRUE(low && high);
}

// 5-6-5 and 5-5-5 with rounded channels, as a display might convert.
uint16_t Rounded565(Rgb c) {
  // Adding 127 before dividing by 255 rounds to the nearest step. Red 250 gives 7877 / 255 = 30,
  // while dropping its low three bits gives 31, so a colour can meet the key in one conversion and
  // miss it in the other.
  return static_cast<uint16_t>((((c.R * 31 + 127) / 255) << 11) | (((c.G * 63 + 127) / 255) << 5) |
                               ((c.B * 31 + 127) / 255));
}
// Green has one bit less here: 4 becomes 251 / 255 = 0, the key's green, where six bits give 379 /
// 255 = 1.
uint16_t Rounded555(Rgb c) {
  return static_cast<uint16_t>((((c.R * 31 + 127) / 255) << 10) | (((c.G * 31 + 127) / 255) << 5) |
                               ((c.B * 31 + 127) / 255));
}

TEST(RasterTest, ColoursMovedFromTheKeyNeverReduceToIt) {
  // Every colour around the key, moved away from it, differs from the key in all four
  // 16-bit reductions.
  for (int r = 200; r <= 255; ++r)
    for (int g = 0; g <= 40; ++g)
      for (int b = 200; b <= 255; ++b) {
        // The ranges include the key itself, so it has to be moved away too.
        const Rgb c = AwayFromKey({uint8_t(r), uint8_t(g), uint8_t(b)});
        ASSERT_NE(To565(c), To565(kTransparent)) << r << "," << g << "," << b;
        ASSERT_NE(To555(c), To555(kTransparent)) << r << "," << g << "," << b;
        ASSERT_NE(Rounded565(c), Rounded565(kTransparent)) << r << "," << g << "," << b;
        ASSERT_NE(Rounded555(c), Rounded555(kTransparent)) << r << "," << g << "," << b;
      }
  EXPECT_EQ(To565(kTransparent), 0xF81F);
  EXPECT_TRUE(NearKey({250, 3, 250}));
  // Green and blue are as close to the key as in the line above; red alone rules this colour out.
  EXPECT_FALSE(NearKey({120, 3, 250}));
}

}  // namespace
}  // namespace vd::assetgen
