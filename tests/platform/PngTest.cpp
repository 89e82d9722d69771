// PNG pictures: decoding every way the data can come (interlaced, with ancillary chunks),
// the stored form and its round trip, the class registered under "png", and damaged or
// hostile data refused with the PNG error, before it takes memory.
#include "valdrune/png/Png.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "valdrune/graphics/Picture.h"
#include "valdrune/graphics/Surface.h"
#include "valdrune/png/Registration.h"

namespace vd {
namespace {

using Bytes = std::vector<uint8_t>;

// 7 x 5 pixels, alpha and colours varying with the place.
TArgbImage Varied() {
  TArgbImage im;
  im.Width = 7;
  im.Height = 5;
  for (int32_t y = 0; y < 5; ++y)
    for (int32_t x = 0; x < 7; ++x)
      im.Pixels.push_back(static_cast<uint32_t>((x * 40 + y * 7) & 0xFF) << 24 |
                          static_cast<uint32_t>(x * 0x251709 + y * 0x0B0D03));
  return im;
}

// Varied() as another program wrote it: interlaced (Adam7), with gamma, chromaticity,
// background and text chunks.
const Bytes kInterlaced = {
    0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52,
    0x00, 0x00, 0x00, 0x07, 0x00, 0x00, 0x00, 0x05, 0x08, 0x06, 0x00, 0x00, 0x01, 0xFE, 0x9D, 0xC6,
    0x4E, 0x00, 0x00, 0x00, 0x04, 0x67, 0x41, 0x4D, 0x41, 0x00, 0x00, 0xB1, 0x8F, 0x0B, 0xFC, 0x61,
    0x05, 0x00, 0x00, 0x00, 0x20, 0x63, 0x48, 0x52, 0x4D, 0x00, 0x00, 0x7A, 0x26, 0x00, 0x00, 0x80,
    0x84, 0x00, 0x00, 0xFA, 0x00, 0x00, 0x00, 0x80, 0xE8, 0x00, 0x00, 0x75, 0x30, 0x00, 0x00, 0xEA,
    0x60, 0x00, 0x00, 0x3A, 0x98, 0x00, 0x00, 0x17, 0x70, 0x9C, 0xBA, 0x51, 0x3C, 0x00, 0x00, 0x00,
    0x06, 0x62, 0x4B, 0x47, 0x44, 0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF, 0xA0, 0xBD, 0xA7, 0x93, 0x00,
    0x00, 0x00, 0x5B, 0x49, 0x44, 0x41, 0x54, 0x08, 0xD7, 0x63, 0x60, 0x60, 0x60, 0x60, 0x60, 0x98,
    0x12, 0xA3, 0xB2, 0x80, 0x41, 0xC7, 0x84, 0x47, 0xE6, 0xC0, 0x04, 0x83, 0x3D, 0x0C, 0x5E, 0x7A,
    0x42, 0x01, 0xF7, 0xBA, 0xCC, 0x3E, 0x30, 0xE9, 0x98, 0xF0, 0xC8, 0xE8, 0x98, 0xF0, 0xC8, 0x32,
    0x8A, 0x49, 0xB1, 0xF1, 0x79, 0xE9, 0x09, 0x05, 0xC0, 0x30, 0xA3, 0xAA, 0x38, 0xA7, 0x06, 0x8C,
    0xC3, 0x24, 0x26, 0xC5, 0xC6, 0x07, 0xC3, 0x28, 0x1C, 0x46, 0x6E, 0x5E, 0x66, 0x76, 0x55, 0x71,
    0x4E, 0x0D, 0x6C, 0x98, 0x45, 0x4C, 0x8A, 0x8D, 0x4F, 0x4C, 0x1C, 0x3B, 0x06, 0x00, 0x80, 0x43,
    0x14, 0x04, 0x7D, 0x47, 0x47, 0xDA, 0x00, 0x00, 0x00, 0x25, 0x74, 0x45, 0x58, 0x74, 0x64, 0x61,
    0x74, 0x65, 0x3A, 0x63, 0x72, 0x65, 0x61, 0x74, 0x65, 0x00, 0x32, 0x30, 0x32, 0x37, 0x2D, 0x30,
    0x31, 0x2D, 0x30, 0x34, 0x54, 0x31, 0x36, 0x3A, 0x34, 0x38, 0x3A, 0x33, 0x31, 0x2B, 0x30, 0x30,
    0x3A, 0x30, 0x30, 0xDC, 0x8A, 0x95, 0xE7, 0x00, 0x00, 0x00, 0x25, 0x74, 0x45, 0x58, 0x74, 0x64,
    0x61, 0x74, 0x65, 0x3A, 0x6D, 0x6F, 0x64, 0x69, 0x66, 0x79, 0x00, 0x32, 0x30, 0x32, 0x37, 0x2D,
    0x30, 0x31, 0x2D, 0x30, 0x34, 0x54, 0x31, 0x36, 0x3A, 0x34, 0x38, 0x3A, 0x33, 0x31, 0x2B, 0x30,
    0x30, 0x3A, 0x30, 0x30, 0xAD, 0xD7, 0x2D, 0x5B, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44,
    0xAE, 0x42, 0x60, 0x82};

void Put32(Bytes& b, uint32_t v) {
  for (int i = 3; i >= 0; --i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A chunk with its length and checksum.
void Chunk(Bytes& png, const char* type, const Bytes& data) {
  Put32(png, static_cast<uint32_t>(data.size()));
  Bytes body(type, type + 4);
  body.insert(body.end(), data.begin(), data.end());
  png.insert(png.end(), body.begin(), body.end());
  Put32(png, static_cast<uint32_t>(crc32(0, body.data(), static_cast<uInt>(body.size()))));
}

// An RGBA picture of w x h whose image data is `raw` compressed (rows with their filter
// bytes, as many as given).
Bytes Handmade(uint32_t w, uint32_t h, const Bytes& raw) {
  Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Bytes ihdr;
  Put32(ihdr, w);
  Put32(ihdr, h);
  ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});
  Chunk(png, "IHDR", ihdr);
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  Bytes z(size);
  compress(z.data(), &size, raw.data(), static_cast<uLong>(raw.size()));
  z.resize(size);
  Chunk(png, "IDAT", z);
  Chunk(png, "IEND", {});
  return png;
}

std::string ErrorOf(const Bytes& png) {
  try {
    DecodePng(png.data(), png.size());
  } catch (const Exception& e) {
    return std::string(typeid(e).name()).find("EOutOfMemory") != std::string::npos
               ? "out of memory: " + e.Message
               : e.Message;
  }
  return "";
}

TEST(Png, EncodedPixelsDecodeExactlyAndInterlacedDataDecodesAlike) {
  const TArgbImage want = Varied();
  const Bytes png = EncodePng(want);
  for (const Bytes* data : {&png, &kInterlaced}) {
    const TArgbImage got = DecodePng(data->data(), data->size());
    EXPECT_EQ(got.Width, 7);
    EXPECT_EQ(got.Height, 5);
    EXPECT_EQ(got.Pixels, want.Pixels) << (data == &png ? "ours" : "interlaced");
  }
  EXPECT_EQ(EncodePng(want), png) << "the same pixels, the same bytes";
  // Opaque pictures are stored without alpha, and come back opaque.
  TArgbImage opaque = want;
  for (uint32_t& p : opaque.Pixels) p |= 0xFF000000u;
  const Bytes rgb = EncodePng(opaque);
  EXPECT_EQ(rgb[25], 2) << "colour type: truecolour";
  EXPECT_EQ(DecodePng(rgb.data(), rgb.size()).Pixels, opaque.Pixels);
}

TEST(Png, StoredFormRoundTripsThroughThePictureModel) {
  RegisterPngClasses();
  const TGraphicClassInfo* info = FindGraphicExtension(".PNG");
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->ClassName, "TPngImage");
  EXPECT_EQ(FindGraphicClass("TPngImage"), info);

  auto image = std::make_unique<TPngImage>();
  image->Assign(Varied());
  EXPECT_TRUE(image->HasAlpha());
  TPicture picture;
  picture.SetGraphic(std::move(image));
  TMemoryStream stored;
  picture.WriteData(stored);
  const Bytes png = EncodePng(Varied());
  // The class name, the length, the PNG data.
  Bytes want = {9, 'T', 'P', 'n', 'g', 'I', 'm', 'a', 'g', 'e'};
  for (int i = 0; i < 4; ++i) want.push_back(static_cast<uint8_t>(png.size() >> (8 * i)));
  want.insert(want.end(), png.begin(), png.end());
  EXPECT_EQ(stored.Bytes(), want);

  stored.SetPosition(0);
  TPicture back;
  back.ReadData(stored);
  const auto* read = dynamic_cast<const TPngImage*>(back.Graphic());
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->Image().Pixels, Varied().Pixels);
  // Colours without alpha, and with it; outside the picture, 0.
  uint32_t rgb[3], argb[3];
  read->ReadPixels(TRect{5, 4, 8, 5}, rgb);
  read->ReadAlphaPixels(TRect{5, 4, 8, 5}, argb);
  EXPECT_EQ(argb[0], Varied().At(5, 4));
  EXPECT_EQ(rgb[1], Varied().At(6, 4) & 0xFFFFFF);
  EXPECT_EQ(argb[2], 0u);
  // A copy is a copy.
  TPicture copy;
  copy.CopyFrom(&back);
  EXPECT_EQ(dynamic_cast<const TPngImage*>(copy.Graphic())->Data(), png);

  // On a surface of its own format the picture keeps its alpha.
  TDirectDrawSurface surface;
  surface.LoadFromGraphicRect(*read, TRect{-1, 0, 6, 5}, TSurfacePixelFormat::ARGB8888, true);
  EXPECT_EQ(surface.Pixel(0, 0), 0u);
  EXPECT_EQ(surface.Pixel(3, 2), Varied().At(2, 2));
}

TEST(Png, DamagedDataIsRefusedWithThePngError) {
  const Bytes good = EncodePng(Varied());
  // Where the chunks are: IHDR at 8, the one IDAT at 33, IEND at the last 12 bytes.
  const size_t iend = good.size() - 12;
  auto flip = [&](size_t at) {
    Bytes b = good;
    b[at] ^= 0x01;
    return b;
  };
  const struct {
    const char* what;
    Bytes data;
    std::string message;
  } cases[] = {
      {"the image data's checksum", flip(iend - 1),
       "PNG image is not valid (invalid chunk checksum)"},
      {"the end chunk's checksum", flip(good.size() - 1),
       "PNG image is not valid (invalid chunk checksum)"},
      {"no end chunk", Bytes(good.begin(), good.begin() + static_cast<ptrdiff_t>(iend)),
       "PNG image is not valid (end of file)"},
      {"cut inside the image data", Bytes(good.begin(), good.begin() + 45),
       "PNG image is not valid (end of file)"},
      {"no signature", Bytes(good.begin() + 1, good.end()), "PNG image is not valid ("},
      {"too many pixels", Handmade(8192, 8193, {0}), "out of memory: Out of memory"},
  };
  for (const auto& c : cases) {
    const std::string got = ErrorOf(c.data);
    EXPECT_TRUE(got.starts_with(c.message)) << c.what << ": " << got;
  }
  // The picture keeps what it had.
  TPngImage image;
  image.Assign(Varied());
  EXPECT_THROW(image.LoadFromBytes(cases[0].data), EInvalidGraphic);
  EXPECT_EQ(image.Image().Pixels, Varied().Pixels);
  // A length past the stream's end.
  TMemoryStream cut(Bytes{0xFF, 0, 0, 0, 1, 2});
  EXPECT_THROW(image.ReadData(cut), EReadError);
}

TEST(Png, ThePixelsCountAgainstTheDecodeBudget) {
  const Bytes png = EncodePng(Varied());  // 35 pixels, 140 bytes
  {
    TDecodeBudget budget(139);
    EXPECT_EQ(ErrorOf(png), "out of memory: Out of memory");
  }
  TDecodeBudget budget(140);
  EXPECT_EQ(ErrorOf(png), "");
}

// A few bytes that declare 8192 x 8192 pixels (256 MB) and hold one row: refused once the
// data runs out, having taken memory for what the data held, not for what it declared.
TEST(Png, ASmallFileDeclaringAHugePictureTakesLittleMemory) {
  const Bytes png = Handmade(8192, 8192, Bytes(1 + 8192 * 4, 0));
  EXPECT_LT(png.size(), 200u);
  // In a child process, whose peak memory is its own.
  const auto decode = [&] {
    rusage before{};
    rusage after{};
    getrusage(RUSAGE_SELF, &before);
    const std::string error = ErrorOf(png);
    getrusage(RUSAGE_SELF, &after);
    const long grownKb = after.ru_maxrss - before.ru_maxrss;
    std::fprintf(stderr, "error: %s; peak grew %ld KB\n", error.c_str(), grownKb);
    std::exit(error.starts_with("PNG image is not valid (") && grownKb < 32 * 1024 ? 0 : 1);
  };
  EXPECT_EXIT(decode(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace vd
