#include "valdrune/jpeg/Jpeg.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>

#include "valdrune/graphics/Surface.h"
#include "valdrune/jpeg/Registration.h"

namespace vd {
namespace {

// A smooth picture (JPEG keeps it close): red rises to the right, green downwards.
std::vector<uint8_t> Gradient(int32_t w, int32_t h) {
  // Both sizes must be at least 2, because the divisors are w - 1 and h - 1. With a width of 40,
  // column 20 gives 20 * 255 / 39 = 130 and the last column exactly 255.
  std::vector<uint8_t> rgb;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      rgb.push_back(static_cast<uint8_t>(x * 255 / (w - 1)));
      rgb.push_back(static_cast<uint8_t>(y * 255 / (h - 1)));
      rgb.push_back(128);
    }
  return rgb;
}

// Looks at every pair of bytes without following the segments. In compressed data an FF byte is
// followed by 00 or a restart marker, so a match for C0 or C2 does not come from there.
bool HasMarker(const std::vector<uint8_t>& jpeg, uint8_t marker) {
  for (size_t i = 0; i + 1 < jpeg.size(); ++i)
    if (jpeg[i] == 0xFF && jpeg[i + 1] == marker) return true;
  return false;
}

// Stored data: a 4-byte little-endian length, then the bytes.
TMemoryStream Stored(const std::vector<uint8_t>& jpeg, uint32_t length) {
  // The length is passed separately from the bytes so that a test can state a false one. 0x0102 is
  // stored as 02 01 00 00.
  std::vector<uint8_t> b{static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8),
                         static_cast<uint8_t>(length >> 16), static_cast<uint8_t>(length >> 24)};
  b.insert(b.end(), jpeg.begin(), jpeg.end());
  return TMemoryStream(std::move(b));
}

void ExpectClose(uint32_t got, uint8_t r, uint8_t g, uint8_t b, int tolerance) {
  // Red is not masked, so anything in the top byte of the pixel would fail this check as well.
  EXPECT_NEAR(static_cast<int>(got >> 16), r, tolerance);
  EXPECT_NEAR(static_cast<int>((got >> 8) & 0xFF), g, tolerance);
  EXPECT_NEAR(static_cast<int>(got & 0xFF), b, tolerance);
}

TEST(JpegTest, BaselineColourPictureDecodesCloseToItsPixels) {
  const std::vector<uint8_t> rgb = Gradient(40, 24);
  const std::vector<uint8_t> jpeg = EncodeJpeg(40, 24, rgb.data(), {95});
  ASSERT_GE(jpeg.size(), 4u);
  EXPECT_EQ(jpeg[0], 0xFF);
  EXPECT_EQ(jpeg[1], 0xD8);
  EXPECT_TRUE(HasMarker(jpeg, 0xC0));   // baseline frame
  EXPECT_FALSE(HasMarker(jpeg, 0xC2));  // not progressive

  TJPEGImage image;
  TMemoryStream in = Stored(jpeg, static_cast<uint32_t>(jpeg.size()));
  image.ReadData(in);
  EXPECT_EQ(image.Width(), 40);
  EXPECT_EQ(image.Height(), 24);
  EXPECT_FALSE(image.Grayscale());
  // Samples 30 points spread over the picture: five rows by six columns.
  for (int32_t y = 0; y < 24; y += 5)
    for (int32_t x = 0; x < 40; x += 7) {
      SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
      const uint8_t* p = &rgb[(y * 40 + x) * 3];
      ExpectClose(image.Pixels()[y * 40 + x], p[0], p[1], p[2], 12);
    }

  TMemoryStream out;
  image.WriteData(out);
  // The image writes back the compressed bytes it read; it does not encode the pixels again.
  EXPECT_EQ(out.Bytes(), in.Bytes());
}

TEST(JpegTest, ProgressiveAndGreyPicturesDecode) {
  const std::vector<uint8_t> rgb = Gradient(33, 17);
  // The second option asks for a progressive file, the third for input with one grey byte per
  // pixel instead of three.
  const std::vector<uint8_t> progressive = EncodeJpeg(33, 17, rgb.data(), {90, true, false});
  EXPECT_TRUE(HasMarker(progressive, 0xC2));
  TJPEGImage colour;
  colour.LoadFromBytes(progressive);
  EXPECT_EQ(colour.Width(), 33);
  // The last pixel, at column 32 and row 16, where red and green both reach 255.
  ExpectClose(colour.Pixels()[16 * 33 + 32], 255, 255, 128, 16);

  std::vector<uint8_t> grey(33 * 17);
  // The level depends on the column only, from 0 to 32 * 7 = 224, which fits a byte.
  for (size_t i = 0; i < grey.size(); ++i) grey[i] = static_cast<uint8_t>(i % 33 * 7);
  for (bool prog : {false, true}) {
    TJPEGImage g;
    g.LoadFromBytes(EncodeJpeg(33, 17, grey.data(), {90, prog, true}));
    EXPECT_TRUE(g.Grayscale());
    EXPECT_EQ(g.Height(), 17);
    // Column 20 was given 20 * 7 = 140; a grey picture must have that level in all three channels.
    const uint32_t p = g.Pixels()[5 * 33 + 20];
    EXPECT_EQ(p >> 16, p & 0xFF);
    EXPECT_EQ((p >> 8) & 0xFF, p & 0xFF);
    EXPECT_NEAR(static_cast<int>(p & 0xFF), 140, 10);
  }
}

TEST(JpegTest, APictureGoesOntoSurfacesThroughTheCommonConversion) {
  // The picture finds TJPEGImage by its name in the data, so the class must be registered before
  // the read.
  RegisterJpegClasses();
  const std::vector<uint8_t> rgb = Gradient(16, 16);
  const std::vector<uint8_t> jpeg = EncodeJpeg(16, 16, rgb.data());
  std::vector<uint8_t> data{10};
  data.insert(data.end(), {'T', 'J', 'P', 'E', 'G', 'I', 'm', 'a', 'g', 'e'});
  TMemoryStream stored = Stored(jpeg, static_cast<uint32_t>(jpeg.size()));
  data.insert(data.end(), stored.Bytes().begin(), stored.Bytes().end());
  TMemoryStream in(data);
  TPicture picture;
  picture.ReadData(in);
  auto* image = dynamic_cast<TJPEGImage*>(picture.Graphic());
  ASSERT_NE(image, nullptr);

  TDirectDrawSurface s;
  // Takes the 8 x 8 part starting at (4, 4), so surface pixel (0, 0) is image pixel (4, 4). The
  // comparison is with the decoded pixels, not the gradient, and can therefore be exact.
  s.LoadFromGraphicRect(*image, TRect{4, 4, 12, 12}, TSurfacePixelFormat::RGB565, false);
  for (int32_t y = 0; y < 8; ++y)
    for (int32_t x = 0; x < 8; ++x) {
      const uint32_t c = image->Pixels()[(y + 4) * 16 + x + 4];
      EXPECT_EQ(s.Pixel(x, y), s.ConvertRGB(c >> 16, (c >> 8) & 0xFF, c & 0xFF));
    }
}

TEST(JpegTest, DamagedDataRaisesAndLeavesTheImageAsItWas) {
  const std::vector<uint8_t> rgb = Gradient(32, 32);
  const std::vector<uint8_t> good = EncodeJpeg(32, 32, rgb.data());
  TJPEGImage image;
  image.LoadFromBytes(good);

  std::vector<uint8_t> tooBig = good;  // the frame header claims 65000 x 65000
  // After the two marker bytes come two length bytes and one precision byte, then the height at i
  // + 5 and the width at i + 7, high byte first. FD E8 is 65000.
  for (size_t i = 0; i + 8 < tooBig.size(); ++i)
    if (tooBig[i] == 0xFF && tooBig[i + 1] == 0xC0) {
      tooBig[i + 5] = tooBig[i + 7] = 0xFD;
      tooBig[i + 6] = tooBig[i + 8] = 0xE8;
      break;
    }
  const std::vector<uint8_t> cases[] = {
      {'n', 'o', 't', ' ', 'j', 'p', 'e', 'g'},
      std::vector<uint8_t>(good.begin(), good.begin() + good.size() / 2),  // cut short
      std::vector<uint8_t>(good.begin(), good.begin() + 2),
      tooBig,
  };
  for (const auto& bad : cases) {
    try {
      image.LoadFromBytes(bad);
      ADD_FAILURE() << "no error for " << bad.size() << " bytes";
    } catch (const EInvalidGraphic& e) {
      // The search is limited to position 0, so the message must begin with this prefix.
      EXPECT_EQ(e.Message.rfind("JPEG error: ", 0), 0u) << e.Message;
    }
    // The image still holds the good picture, both its size and its bytes, after each refusal.
    EXPECT_EQ(image.Width(), 32);
    EXPECT_EQ(image.Data(), good);
  }

  // A length beyond what the stream holds.
  TMemoryStream shortStream = Stored(good, static_cast<uint32_t>(good.size() + 1));
  try {
    image.ReadData(shortStream);
    ADD_FAILURE() << "no error";
  } catch (const EReadError& e) {
    EXPECT_EQ(e.Message, "Stream read error");
  }
  // Claims almost 4 GB with no bytes behind it; this must end as a read error too, not as a failed
  // allocation.
  TMemoryStream huge = Stored({}, 0xFFFFFFFFu);
  EXPECT_THROW(image.ReadData(huge), EReadError);
  // Only two of the four length bytes are there.
  TMemoryStream noLength(std::vector<uint8_t>{1, 0});
  EXPECT_THROW(image.ReadData(noLength), EReadError);
  EXPECT_EQ(image.Data(), good);

  // A length of 0 is valid and empties the image, unlike the failures above.
  TMemoryStream empty = Stored({}, 0);
  image.ReadData(empty);
  EXPECT_TRUE(image.Empty());
}

TEST(JpegTest, RandomDamageNeverCrashes) {
  const std::vector<uint8_t> rgb = Gradient(48, 40);
  const std::vector<uint8_t> good = EncodeJpeg(48, 40, rgb.data(), {80, true, false});
  // A fixed seed gives the same damage on every run, so a failure can be repeated.
  std::mt19937 rng(7);
  int decoded = 0, refused = 0;
  for (int round = 0; round < 300; ++round) {
    std::vector<uint8_t> bad = good;
    // One to eight bytes are overwritten. A byte may be hit twice or get the value it already had,
    // so some rounds may still decode.
    const int flips = 1 + static_cast<int>(rng() % 8);
    for (int i = 0; i < flips; ++i) bad[rng() % bad.size()] = static_cast<uint8_t>(rng());
    TJPEGImage image;
    try {
      image.LoadFromBytes(bad);
      ++decoded;
      // The product is formed in size_t, since damaged headers can claim sizes whose product does
      // not fit an int.
      EXPECT_EQ(image.Pixels().size(), static_cast<size_t>(image.Width()) * image.Height());
    } catch (const EInvalidGraphic&) {
      ++refused;
    }
  }
  EXPECT_GT(refused, 0);
}

TEST(JpegTest, EncoderRefusesSizesLibjpegCannotHold) {
  // Enough for one pixel only, so the refused sizes must be turned down before any pixels are
  // read.
  const uint8_t px[3] = {1, 2, 3};
  EXPECT_THROW(EncodeJpeg(0, 1, px), EInvalidGraphic);
  EXPECT_THROW(EncodeJpeg(-5, 1, px), EInvalidGraphic);
  // A JPEG frame stores its width in 16 bits, so 70000 cannot be written.
  EXPECT_THROW(EncodeJpeg(70000, 1, px), EInvalidGraphic);
  EXPECT_GT(EncodeJpeg(1, 1, px).size(), 100u);
}

// A 16 x 16 picture decodes into 1,024 bytes: within a budget it loads, past it the
// image refuses before decoding and keeps what it had; nested budgets share the outer one.
TEST(JpegTest, DecodingStaysWithinTheThreadsBudget) {
  std::vector<uint8_t> rgb(16 * 16 * 3, 90);
  const std::vector<uint8_t> jpeg = EncodeJpeg(16, 16, rgb.data());
  TJPEGImage image;
  {
    TDecodeBudget outer(1500);
    image.LoadFromBytes(jpeg);  // 1,024 bytes used, 476 left
    {
      TDecodeBudget inner(100000);  // holds only what the outer one has left
      TJPEGImage other;
      try {
        other.LoadFromBytes(jpeg);
        ADD_FAILURE() << "no error";
      } catch (const EOutOfMemory& e) {
        EXPECT_EQ(e.Message, "Out of memory");
      }
      EXPECT_TRUE(other.Empty());
      EXPECT_TRUE(TDecodeBudget::Take(400));
    }
    EXPECT_FALSE(TDecodeBudget::Take(100));  // the inner scope used 400 of the 476
    EXPECT_TRUE(TDecodeBudget::Take(76));
  }
  EXPECT_TRUE(TDecodeBudget::Take(int64_t{1} << 40));  // no budget in force
  image.LoadFromBytes(jpeg);
  EXPECT_EQ(image.Width(), 16);
}

}  // namespace
}  // namespace vd
