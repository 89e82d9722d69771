// Every picture file kind the program's libraries register, loaded from a file at run time
// and saved to one.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/tools/PngFixture.h"
#include "valdrune/png/Registration.h"
#include "valdrune/game/Registration.h"
#include "valdrune/graphics/Picture.h"
#include "valdrune/images/DIB.h"
#include "valdrune/images/DXDraws.h"
#include "valdrune/jpeg/Jpeg.h"

namespace vd {
namespace {

class PictureFilesTest : public test::TToolTest {
 protected:
  void SetUp() override {
    TToolTest::SetUp();
    RegisterGameClasses();
    RegisterPngClasses();
  }
};

// A 16 x 8 picture of smooth colours (JPEG keeps them within a few steps).
std::unique_ptr<TDIB> Gradient() {
  auto dib = std::make_unique<TDIB>();
  dib->SetSize(16, 8, 24);
  for (int32_t y = 0; y < 8; ++y)
    for (int32_t x = 0; x < 16; ++x)
      dib->SetPixels(x, y, static_cast<uint32_t>(x * 16) << 16 | (y * 32) << 8 | 0x80);
  return dib;
}

int MaxChannelDifference(const TGraphic& a, const TGraphic& b) {
  std::vector<uint32_t> pa(128), pb(128);
  a.ReadPixels({0, 0, 16, 8}, pa.data());
  b.ReadPixels({0, 0, 16, 8}, pb.data());
  int worst = 0;
  for (size_t i = 0; i < pa.size(); ++i)
    for (int shift : {0, 8, 16})
      worst = std::max(worst, std::abs(static_cast<int>((pa[i] >> shift) & 0xFF) -
                                       static_cast<int>((pb[i] >> shift) & 0xFF)));
  return worst;
}

TEST_F(PictureFilesTest, EachRegisteredKindSavesAndLoadsAtRunTime) {
  TPicture source;
  source.SetGraphic(Gradient());
  struct TCase {
    const char* Extension;
    int Tolerance;  // per channel; JPEG is lossy
  };
  for (const TCase& c :
       {TCase{"bmp", 0}, TCase{"dib", 0}, TCase{"jpg", 24}, TCase{"jpeg", 24}, TCase{"png", 0}}) {
    const TGraphicClassInfo* info = FindGraphicExtension(c.Extension);
    ASSERT_TRUE(info && info->Create) << c.Extension;
    const std::string path = Path(std::string("p.") + c.Extension);
    source.SaveToFile(path);
    TPicture loaded;
    loaded.LoadFromFile(path);
    ASSERT_NE(loaded.Graphic(), nullptr) << path;
    EXPECT_EQ(loaded.Graphic()->ClassName(), info->ClassName) << path;
    ASSERT_EQ(loaded.Width(), 16) << path;
    ASSERT_EQ(loaded.Height(), 8) << path;
    EXPECT_LE(MaxChannelDifference(*source.Graphic(), *loaded.Graphic()), c.Tolerance) << path;
  }
}

TEST_F(PictureFilesTest, LoadsFilesOfOtherPrograms) {
  // A JPEG file as libjpeg writes it, and a PNG file as libspng
  // writes it: the pictures come back with their pixels.
  std::vector<uint8_t> rgb(16 * 8 * 3);
  for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<uint8_t>(i % 3 == 0 ? 200 : 40);
  const std::vector<uint8_t> jpeg = EncodeJpeg(16, 8, rgb.data());
  test::WriteAll(Path("other.jpg"), std::string(jpeg.begin(), jpeg.end()));
  TPicture p;
  p.LoadFromFile(Path("other.jpg"));
  ASSERT_EQ(p.Width(), 16);
  uint32_t px = 0;
  p.Graphic()->ReadPixels({5, 5, 6, 6}, &px);
  EXPECT_NEAR(static_cast<int>(px >> 16), 200, 6);
  EXPECT_NEAR(static_cast<int>(px & 0xFF), 40, 6);

  // An image list decodes a picture file within what it may still hold, as for archives:
  // 16 x 8 pixels take 512 bytes.
  TPictureCollection list;
  list.MemoryBudget = 500;
  EXPECT_THROW(list.AddFromFile("Big", Path("other.jpg")), EOutOfMemory);
  EXPECT_EQ(list.Count(), 0);
  list.MemoryBudget = 600;
  EXPECT_EQ(list.AddFromFile("Big", Path("other.jpg"))->Picture()->Width(), 16);

  test::TPngPixels pixels = test::Blank(4, 3, 0xFF336699);
  pixels.At(1, 2) = 0xFFFF0000;
  test::WritePngFile(Path("other.png"), pixels);
  p.LoadFromFile(Path("other.png"));
  ASSERT_EQ(p.Width(), 4);
  ASSERT_EQ(p.Height(), 3);
  uint32_t got[12] = {};
  p.Graphic()->ReadPixels({0, 0, 4, 3}, got);
  EXPECT_EQ(got[0], 0x336699u);
  EXPECT_EQ(got[2 * 4 + 1], 0xFF0000u);
}

}  // namespace
}  // namespace vd
