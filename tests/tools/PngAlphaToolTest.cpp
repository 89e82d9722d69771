// The asset tool on PNG pictures with partial transparency: packed as PNG items that keep
// their alpha, drawn blended by the engine, and extracted with every pixel exact.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "PngFixture.h"
#include "valdrune/dx/Display.h"
#include "valdrune/graphics/Surface.h"
#include "valdrune/images/DIB.h"
#include "valdrune/images/DXDraws.h"
#include "valdrune/png/Registration.h"
#include "valdrune/test/ToolRunner.h"

namespace vd::test {
namespace {

using TJson = nlohmann::ordered_json;
const std::string kTool = ASSETTOOL_BIN;

// Every alpha level from 0 to 255 across, colours that vary (transparent ones too).
TPngPixels Glow() {
  TPngPixels p = Blank(64, 4);
  for (int32_t y = 0; y < p.Height; ++y)
    for (int32_t x = 0; x < p.Width; ++x)
      p.At(x, y) =
          static_cast<uint32_t>(y * 64 + x) << 24 | static_cast<uint32_t>(x * 0x030507 + y);
  return p;
}

class PngAlphaToolTest : public TToolTest {
 protected:
  void SetUp() override {
    TToolTest::SetUp();
    RegisterPngClasses();
    display.Initialize();
  }
  TRun Pack(const std::string& archive, const std::string& items) {
    WriteAll(dir / "m.json", R"({"kind": "images", "items": )" + items + "}");
    return Run(kTool, {"pack", Path(archive), Path("m.json")});
  }
  TDXDraw display{nullptr};
};

TEST_F(PngAlphaToolTest, AlphaLevelsSurvivePackAndExtract) {
  WritePngFile(dir / "glow.png", Glow());
  const TRun packed =
      Pack("a.dxg", R"([{"name": "Glow", "file": "glow.png", "patternWidth": 16}])");
  ASSERT_EQ(packed.status, 0) << packed.err;
  EXPECT_EQ(packed.err, "") << "partial transparency is kept, not warned about";

  // The engine reads a PNG item and keeps its alpha on ARGB surfaces.
  TPictureCollection list;
  list.Initialize(&display);
  list.LoadFromFile(Path("a.dxg"));
  ASSERT_EQ(list.Count(), 1);
  const TGraphic* graphic = list.Items(0)->Picture()->Graphic();
  ASSERT_NE(graphic, nullptr);
  EXPECT_EQ(graphic->ClassName(), "TPngImage");
  EXPECT_TRUE(graphic->HasAlpha());
  ASSERT_EQ(list.Items(0)->PatternCount(), 4);
  EXPECT_EQ(list.Items(0)->PatternSurface(1)->PixelFormat(), TSurfacePixelFormat::ARGB8888);
  EXPECT_EQ(list.Items(0)->PatternSurface(1)->Pixel(list.Items(0)->PatternRect(1).Left + 3, 2),
            Glow().At(19, 2));

  const TPngPixels want = Glow();
  for (const char* flag : {"--png", ""}) {
    SCOPED_TRACE(*flag ? "extract --png" : "extract");
    std::filesystem::remove_all(dir / "out");
    const TRun r = *flag ? Run(kTool, {"extract", flag, Path("a.dxg"), Path("out")})
                         : Run(kTool, {"extract", Path("a.dxg"), Path("out")});
    ASSERT_EQ(r.status, 0) << r.err;
    const TJson manifest = TJson::parse(ReadAll(dir / "out/manifest.json"));
    const TJson& item = manifest.at("items").at(0);
    EXPECT_EQ(item.at("pictureClass"), "TPngImage");
    EXPECT_EQ(item.at("file"), "000_Glow.png");
    const TPngPixels got = ReadPngFile(dir / "out/000_Glow.png");
    ASSERT_EQ(got.Width, want.Width);
    ASSERT_EQ(got.Height, want.Height);
    EXPECT_EQ(got.Pixels, want.Pixels) << "every channel of every pixel, alpha included";
    // Packing what was extracted gives back the archive.
    ASSERT_EQ(Run(kTool, {"pack", Path("b.dxg"), Path("out/manifest.json")}).status, 0);
    EXPECT_EQ(ReadAll(dir / "a.dxg"), ReadAll(dir / "b.dxg"));
  }
}

TEST_F(PngAlphaToolTest, ThePictureClassDecidesHowAPngIsStored) {
  WritePngFile(dir / "glow.png", Glow());
  TPngPixels opaque = Glow();
  for (uint32_t& p : opaque.Pixels) p |= 0xFF000000u;
  WritePngFile(dir / "opaque.png", opaque);
  const TRun r = Pack("a.dxg", R"([{"file": "glow.png", "pictureClass": "TDIB"},
                                   {"file": "opaque.png", "pictureClass": "TPngImage"},
                                   {"file": "opaque.png"}])");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("partly transparent; they are stored opaque"), std::string::npos) << r.err;
  TPictureCollection list;
  list.LoadFromFile(Path("a.dxg"));
  ASSERT_EQ(list.Count(), 3);
  EXPECT_EQ(list.Items(0)->Picture()->Graphic()->ClassName(), "TDIB");
  // Asked for, a PNG item holds the file as it is, even without alpha.
  EXPECT_EQ(list.Items(1)->Picture()->Graphic()->ClassName(), "TPngImage");
  EXPECT_FALSE(list.Items(1)->Picture()->Graphic()->HasAlpha());
  TMemoryStream data;
  list.Items(1)->Picture()->Graphic()->WriteData(data);
  EXPECT_EQ(std::string(data.Bytes().begin() + 4, data.Bytes().end()), ReadAll(dir / "opaque.png"));
  EXPECT_EQ(list.Items(2)->Picture()->Graphic()->ClassName(), "TDIB");
}

}  // namespace
}  // namespace vd::test
