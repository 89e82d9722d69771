/*
 * Builds BMP files as byte arrays, puts a length in front of them and reads them into TBitmap,
 * alone or through TPicture. The results are checked as raw pixels, as RGB values and on a
 * surface. Failing reads are run against a bitmap that already holds a picture, so both the error
 * and the surviving contents can be checked.
 */
#include "valdrune/images/Bitmap.h"

#include <gtest/gtest.h>

#include <string>

#include "valdrune/graphics/Surface.h"
#include "valdrune/images/Registration.h"
#include "valdrune/test/PictureFixtures.h"

namespace vd {
namespace {

using test::Append;
using test::BmpFile;
using test::Bytes;
using test::ReadBitmap;
using test::WithLength;

TEST(BitmapTest, ReadsThroughThePictureModel) {
  RegisterImagesClasses();
  Bytes info = test::InfoHeader(2, 2, 24, 0);
  // Two 24-bit pixels take 6 bytes, and each row is padded to a multiple of 4, hence the two zeros
  // after every 6 values.
  const Bytes bits = {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0};
  Bytes data = {7, 'T', 'B', 'i', 't', 'm', 'a', 'p'};
  Append(data, WithLength(BmpFile(info, bits)));
  TPicture pic;
  TMemoryStream s(data);
  pic.ReadData(s);
  ASSERT_NE(pic.Graphic(), nullptr);
  EXPECT_EQ(pic.Graphic()->ClassName(), "TBitmap");
  EXPECT_EQ(pic.Width(), 2);
  uint32_t rgb[4];
  pic.Graphic()->ReadPixels({0, 0, 2, 2}, rgb);
  EXPECT_EQ(rgb[0], 0x090807u);  // top-left: the second stored row
  EXPECT_EQ(rgb[3], 0x060504u);
  EXPECT_EQ(s.Position(), s.Size());

  // Surfaces are made from it like from any picture.
  TDirectDrawSurface surface;
  // The rectangle covers only the right column, so surface pixel (0, 0) is picture pixel (1, 0),
  // stored as 10, 11, 12 in blue, green, red order.
  surface.LoadFromGraphicRect(*pic.Graphic(), {1, 0, 2, 2}, TSurfacePixelFormat::XRGB8888, true);
  EXPECT_EQ(surface.Pixel(0, 0), 0x0C0B0Au);
  EXPECT_EQ(surface.Pixel(0, 1), 0x060504u);
}

TEST(BitmapTest, BitsOffsetAndLargerHeaders) {
  // A gap between the palette and the bits, as some writers leave.
  Bytes info = test::InfoHeader(1, 1, 8, 0, 0, 2);
  Append(info, test::Palette4(2));
  TBitmap gap = ReadBitmap(WithLength(BmpFile(info, {1, 0, 0, 0}, 6)));
  EXPECT_EQ(gap.DIB().Pixels(0, 0), 1u);

  // A 124-byte header with 5-6-5 masks inside it.
  Bytes v5;
  test::Put32(v5, 124);
  test::Put32(v5, 1);
  test::Put32(v5, 1);
  test::Put16(v5, 1);
  test::Put16(v5, 16);
  test::Put32(v5, 3);
  // These 20 bytes complete the first 40 of the header, which puts the masks at offset 40.
  for (int i = 0; i < 5; ++i) test::Put32(v5, 0);
  for (uint32_t m : {0xF800u, 0x07E0u, 0x001Fu}) test::Put32(v5, m);
  v5.resize(124, 0);
  // The bytes E0 07 form the little-endian word 0x07E0: every green bit set, which widens to 255.
  TBitmap masked = ReadBitmap(WithLength(BmpFile(v5, {0xE0, 0x07, 0, 0})));
  EXPECT_EQ(masked.DIB().PixelFormat(), MakeDIBPixelFormat(5, 6, 5));
  uint32_t rgb = 0;
  masked.ReadPixels({0, 0, 1, 1}, &rgb);
  EXPECT_EQ(rgb, 0x00FF00u);
}

TEST(BitmapTest, Errors) {
  const Bytes good = WithLength(BmpFile(test::InfoHeader(1, 1, 24, 0), {1, 2, 3, 0}));
  Bytes notBmp = good;
  // Bytes 0 to 3 are the length, so index 4 is the first letter of the file's signature.
  notBmp[4] = 'X';
  Bytes tiny;
  // All 10 promised bytes are present, so the read itself succeeds, but a BMP file header needs
  // 14.
  test::Put32(tiny, 10);
  tiny.resize(14, 0);
  struct Case {
    const char* what;
    Bytes data;
    bool readError;
    std::string message;
  };
  const Case cases[] = {
      {"length cut short", {5, 0}, true, "Stream read error"},
      {"data shorter than the length", Bytes(good.begin(), good.end() - 1), true,
       "Stream read error"},
      {"not a BMP file", notBmp, false, "Bitmap image is not valid"},
      {"shorter than a file header", tiny, false, "Bitmap image is not valid"},
  };
  for (const Case& c : cases) {
    // Each case starts from a freshly loaded picture, so one failure cannot affect the next check.
    TBitmap bmp = ReadBitmap(good);
    try {
      TMemoryStream s(c.data);
      bmp.ReadData(s);
      ADD_FAILURE() << c.what;
    } catch (const EReadError& e) {
      EXPECT_TRUE(c.readError) << c.what;
      EXPECT_EQ(e.Message, c.message);
    } catch (const EInvalidGraphic& e) {
      EXPECT_FALSE(c.readError) << c.what;
      EXPECT_EQ(e.Message, c.message);
    }
    EXPECT_EQ(bmp.DIB().Pixels(0, 0), 0x030201u) << c.what;  // kept
  }
  // Contents the DIB reader refuses fail with its error.
  Bytes bad = test::InfoHeader(1, 1, 12, 0);
  EXPECT_THROW(ReadBitmap(WithLength(BmpFile(bad, {0, 0, 0, 0}))), EInvalidGraphicOperation);
  // A length of 0 is an empty bitmap.
  EXPECT_TRUE(ReadBitmap({0, 0, 0, 0}).Empty());
}

}  // namespace
}  // namespace vd
