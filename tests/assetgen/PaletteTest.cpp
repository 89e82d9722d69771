/*
 * Checks palette reduction by running Quantize on pictures and comparing its result with the
 * source. Expand turns the indexed picture back into colours, so the loss can be measured per
 * pixel, while ExpectKeyKept looks at the raw indices and palette. Pictures with too many colours
 * may lose a bounded amount, and those that fit must come back unchanged.
 */
#include "tools/assetgen/Palette.h"

#include <gtest/gtest.h>

#include "tests/assetgen/ImageChecks.h"
#include "tools/assetgen/Ground.h"
#include "tools/assetgen/Soldiers.h"

namespace vd::assetgen {
namespace {

using test::ChannelDiff;
using test::CountColours;

// Averages ChannelDiff over the pixels of a. Both pictures need the same size, and a must not be
// empty, since the sum is divided by its pixel count.
double MeanError(const RgbImage& a, const RgbImage& b) {
  double sum = 0;
  for (size_t i = 0; i < a.Pixels.size(); ++i) sum += ChannelDiff(a.Pixels[i], b.Pixels[i]);
  return sum / a.Pixels.size();
}

// Key pixels map to entry 0, which is the key; no other pixel does.
void ExpectKeyKept(const RgbImage& img, const IndexedImage& q) {
  for (size_t i = 0; i < img.Pixels.size(); ++i) {
    // Index 0 alone does not mean key: in a picture without key pixels entry 0 is an ordinary
    // colour, so the entry's value is tested too.
    const bool key = img.Pixels[i] == kTransparent;
    ASSERT_EQ(q.Indices[i] == 0 && q.Palette[0] == kTransparent, key) << "pixel " << i;
  }
  for (size_t p = 0; p < q.Palette.size(); ++p)
    if (!(q.Palette[p] == kTransparent)) {
      EXPECT_FALSE(NearKey(q.Palette[p])) << "entry " << p;
    }
}

TEST(PaletteTest, ManyColoursReduceToTheLimitWithSmallError) {
  struct Case {
    const char* Name;
    RgbImage Image;
    int32_t Bits;
    double MaxError;
  };
  const Case cases[] = {
      {"grass 8-bit", GrassCell(), 8, 1.5},
      {"wall 8-bit", WallCell(), 8, 1.5},
      {"pebbles 4-bit", PebbleCell(), 4, 6.0},
      {"grass 4-bit", GrassCell(), 4, 8.0},
  };
  for (const Case& c : cases) {
    const IndexedImage q = Quantize(c.Image, c.Bits);
    // The limit is 2 to the power of Bits: 16 entries for 4 bits, 256 for 8.
    EXPECT_LE(q.Palette.size(), size_t{1} << c.Bits) << c.Name;
    EXPECT_EQ(q.BitCount, c.Bits) << c.Name;
    EXPECT_LT(MeanError(c.Image, Expand(q)), c.MaxError) << c.Name;
    ExpectKeyKept(c.Image, q);
  }
}

TEST(PaletteTest, FewColoursAreKeptExactly) {
  const RgbImage sheet = SoldierSheet(SoldierKind::Grunt);
  // Exactness can only be asked for when the colours fit 8 bits, so a sheet with more stops the
  // test here.
  ASSERT_LE(CountColours(sheet), 256u);
  const IndexedImage q = Quantize(sheet, 8);
  EXPECT_EQ(Expand(q).Pixels, sheet.Pixels);
  ExpectKeyKept(sheet, q);
}

TEST(PaletteTest, ColoursNearTheKeyAreMovedOffIt) {
  // An opaque pixel a hair away from the key must not become the key, nor share its entry.
  RgbImage img(4, 1);
  img.At(0, 0) = kTransparent;
  img.At(1, 0) = {250, 4, 250};
  img.At(2, 0) = {255, 0, 254};
  img.At(3, 0) = {10, 200, 30};
  for (int32_t bits : {4, 8}) {
    const IndexedImage q = Quantize(img, bits);
    ExpectKeyKept(img, q);
    EXPECT_NE(q.Indices[1], 0);
    EXPECT_NE(q.Indices[2], 0);
  }
}

TEST(PaletteTest, PictureWithoutKeyUsesEveryEntryForColours) {
  const RgbImage grass = GrassCell();
  const IndexedImage q = Quantize(grass, 4);
  // All 16 entries of a 4-bit palette hold colours; reserving one for an absent key would leave
  // 15.
  EXPECT_EQ(q.Palette.size(), 16u);
  for (const Rgb& c : q.Palette) EXPECT_FALSE(c == kTransparent);
}

}  // namespace
}  // namespace vd::assetgen
