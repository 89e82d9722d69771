// Pictures loaded from and saved to files by extension.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "valdrune/graphics/Picture.h"
#include "valdrune/images/Bitmap.h"
#include "valdrune/images/Registration.h"
#include "valdrune/test/PictureFixtures.h"
#include "valdrune/test/ToolRunner.h"

namespace vd {
namespace {

using test::Bytes;

class PictureFileTest : public test::TToolTest {
 protected:
  void SetUp() override {
    TToolTest::SetUp();
    RegisterImagesClasses();
  }
  void Write(const std::string& name, const Bytes& bytes) const {
    test::WriteAll(Path(name), std::string(bytes.begin(), bytes.end()));
  }
};

// A 3 x 2 picture of six different colours, 24 bits.
std::unique_ptr<TDIB> SixColours() {
  auto dib = std::make_unique<TDIB>();
  dib->SetSize(3, 2, 24);
  for (int32_t i = 0; i < 6; ++i) dib->SetPixels(i % 3, i / 3, 0x102030u * (i + 1));
  return dib;
}

std::vector<uint32_t> PixelsOf(const TPicture& p) {
  std::vector<uint32_t> rgb(static_cast<size_t>(p.Width()) * p.Height());
  p.Graphic()->ReadPixels({0, 0, p.Width(), p.Height()}, rgb.data());
  return rgb;
}

TEST_F(PictureFileTest, SavesAndLoadsByExtension) {
  TPicture source;
  source.SetGraphic(SixColours());
  const std::vector<uint32_t> want = PixelsOf(source);
  struct TCase {
    const char* File;
    const char* Class;
  };
  for (const TCase& c : {TCase{"a.bmp", "TBitmap"}, TCase{"b.BMP", "TBitmap"},
                         TCase{"c.dib", "TDIB"}, TCase{"d.Dib", "TDIB"}}) {
    source.SaveToFile(Path(c.File));
    const std::vector<uint8_t> file = test::ReadBytes(Path(c.File));
    ASSERT_GE(file.size(), 14u) << c.File;
    EXPECT_EQ(file[0], 'B') << c.File;  // both are BMP files, whoever reads them
    EXPECT_EQ(file[1], 'M') << c.File;
    EXPECT_FALSE(std::filesystem::exists(Path(c.File) + ".saving")) << c.File;
    TPicture loaded;
    loaded.LoadFromFile(Path(c.File));
    ASSERT_NE(loaded.Graphic(), nullptr) << c.File;
    EXPECT_EQ(loaded.Graphic()->ClassName(), c.Class) << c.File;
    EXPECT_EQ(PixelsOf(loaded), want) << c.File;
  }
}

TEST_F(PictureFileTest, ReadsABmpFileOfAnotherProgram) {
  // A 2 x 2 24-bit file with a gap before its bits, as some writers leave.
  const Bytes bits = {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0};
  Write("other.bmp", test::BmpFile(test::InfoHeader(2, 2, 24, 0), bits, 6));
  TPicture p;
  p.LoadFromFile(Path("other.bmp"));
  EXPECT_EQ(PixelsOf(p), (std::vector<uint32_t>{0x090807, 0x0C0B0A, 0x030201, 0x060504}));
}

TEST_F(PictureFileTest, ErrorsLeaveThePictureAsItWas) {
  Write("cut.bmp", test::BmpFile(test::InfoHeader(64, 64, 24, 0), Bytes(100, 0)));
  Write("notbmp.bmp", Bytes{'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  Write("empty.bmp", Bytes{});
  Write("x.gif", Bytes{'G', 'I', 'F'});
  struct TCase {
    std::string File;
    std::string Message;
  };
  const TCase cases[] = {
      {Path("x.gif"), "Unknown picture file extension (.gif)"},
      {Path("noext"), "Unknown picture file extension (.)"},
      {Path("x.ico"), "Unknown picture file extension (.ico)"},  // known, not decoded
      {Path("missing.bmp"), "Cannot open file " + Path("missing.bmp")},
      {Path("cut.bmp"), "Stream read error"},
      {Path("notbmp.bmp"), "Bitmap image is not valid"},
  };
  TPicture p;
  p.SetGraphic(SixColours());
  for (const TCase& c : cases) {
    try {
      p.LoadFromFile(c.File);
      ADD_FAILURE() << c.File << " loaded";
    } catch (const Exception& e) {
      EXPECT_EQ(e.Message, c.Message) << c.File;
    }
    ASSERT_NE(p.Graphic(), nullptr) << c.File;
    EXPECT_EQ(p.Width(), 3) << c.File;
  }
  // An empty .bmp file is an empty bitmap, as a stored length of 0 is.
  p.LoadFromFile(Path("empty.bmp"));
  EXPECT_EQ(p.Width(), 0);
}

TEST_F(PictureFileTest, SaveErrors) {
  TPicture none;
  try {
    none.SaveToFile(Path("n.bmp"));
    ADD_FAILURE() << "saved";
  } catch (const EInvalidGraphic& e) {
    EXPECT_EQ(e.Message, "No picture to save");
  }
  TPicture p;
  p.SetGraphic(SixColours());
  try {
    p.SaveToFile(Path("no/such/folder/p.bmp"));
    ADD_FAILURE() << "saved";
  } catch (const EFCreateError& e) {
    EXPECT_EQ(e.Message, "Cannot create file " + Path("no/such/folder/p.bmp"));
  }
  EXPECT_THROW(p.SaveToFile(Path("p.wmf")), EInvalidGraphic);
}

}  // namespace
}  // namespace vd
