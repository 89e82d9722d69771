// The asset tool on PNG pictures: packing them into the smallest stored kind that keeps
// their colours, keyed from their transparent pixels; drawing them through the engine as
// their source pixels; extracting them as PNG again; and the contact sheet.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "PngFixture.h"
#include "valdrune/dx/Display.h"
#include "valdrune/graphics/Surface.h"
#include "valdrune/images/DIB.h"
#include "valdrune/images/DXDraws.h"
#include "valdrune/test/ToolRunner.h"

namespace vd::test {
namespace {

using TJson = nlohmann::ordered_json;
const std::string kTool = ASSETTOOL_BIN;

constexpr uint32_t kOpaque = 0xFF000000u;

// A distinct colour for each n below 2^16, none of them fuchsia.
uint32_t Shade(uint32_t n) {
  // Red is n * 37 modulo 256; 37 is odd, so it differs for all n that share a high byte, and green
  // tells the high bytes apart. For the n used here, below 1200, green is 11, 40, 69, 98 or 127,
  // so no shade is black, lime or fuchsia. Shade(1) is 0xFF250B47.
  return kOpaque | ((n * 37) & 0xFF) << 16 | ((n >> 8) * 29 + 11) << 8 | ((n * 11 + 60) & 0xFF);
}

// A figure of five colours on a fully transparent ground whose colour varies (the tool
// must not care what colour a transparent pixel has).
TPngPixels Figure() {
  TPngPixels p = Blank(24, 20);
  for (int32_t y = 0; y < p.Height; ++y)
    for (int32_t x = 0; x < p.Width; ++x) {
      // A disc around (12, 10): (19, 10) gives 49 and is inside, (20, 10) gives 64 and is outside.
      const bool inside = (x - 12) * (x - 12) + (y - 10) * (y - 10) < 64;
      // The ground must keep alpha 0, so the product has to stay below 2^24. At x = 23 it is
      // 15138324, which fits; from x = 26 on it would spill into the alpha byte, so the figure
      // cannot simply be made wider.
      p.At(x, y) = inside ? Shade(static_cast<uint32_t>((x + y) % 5))
                          : static_cast<uint32_t>(x * 0x0A0B0C + y);
    }
  return p;
}

// 1200 colours, with a transparent hole.
TPngPixels Photo() {
  TPngPixels p = Blank(40, 30);
  // The hole is x 16 to 19 and y 11 to 13, 12 pixels, which leaves 1188 opaque shades: far too
  // many for a palette of 256.
  for (int32_t y = 0; y < p.Height; ++y)
    for (int32_t x = 0; x < p.Width; ++x)
      p.At(x, y) =
          (x > 15 && x < 20 && y > 10 && y < 14) ? 0u : Shade(static_cast<uint32_t>(y * 40 + x));
  return p;
}

// Pack sends PNG files through the tool and loads the result into list, which draws through
// display. The tests then compare the stored and the drawn pixels with the pictures they wrote.
class PngToolTest : public TToolTest {
 protected:
  void SetUp() override {
    TToolTest::SetUp();
    display.Initialize();
  }

  // Packs `manifest` (items only) into pictures.dxg and loads it on the display.
  void Pack(const std::string& items) {
    WriteAll(dir / "m.json", R"({"kind": "images", "items": )" + items + "}");
    const TRun r = Run(kTool, {"pack", Path("pictures.dxg"), Path("m.json")});
    // A failed ASSERT leaves Pack but not the test that called it, so tests that index the list
    // assert its Count first.
    ASSERT_EQ(r.status, 0) << r.err;
    // Kept because a pack that succeeds may still print a warning, which the key colour test looks
    // for.
    packErr = r.err;
    list.Initialize(&display);
    list.LoadFromFile(Path("pictures.dxg"));
  }

  // Valid only for items whose graphic is a TDIB, as it is for packed PNG pictures.
  const TDIB& DibOf(int32_t i) {
    return *dynamic_cast<const TDIB*>(list.Items(i)->Picture()->Graphic());
  }

  // Declared before list, so it is destroyed after it: Pack gives the list a pointer to this
  // display.
  TDXDraw display{nullptr};
  TPictureCollection list;
  std::string packErr;
};

// The stored picture keeps every opaque pixel's colour exactly, and drawing pattern 0
// leaves out exactly the pixels that were transparent.
void ExpectDrawnAsSource(const TPictureCollectionItem& item, const TPngPixels& src, bool exact) {
  const TGraphic& g = *item.Picture()->Graphic();
  // The sizes are settled first, since the rectangle and the buffer for ReadPixels are both made
  // from the source's size.
  ASSERT_EQ(g.Width(), src.Width);
  ASSERT_EQ(g.Height(), src.Height);
  std::vector<uint32_t> stored(src.Pixels.size());
  g.ReadPixels(TRect{0, 0, src.Width, src.Height}, stored.data());

  const TDirectDrawSurface* from = item.PatternSurface(0);
  ASSERT_NE(from, nullptr);
  TDirectDrawSurface dest;
  // With the pattern's own pixel format, ConvertRGB below rounds the expected colours to the depth
  // that the drawing ends up in, so 16-bit pictures can be compared exactly too.
  dest.SetSize(src.Width, src.Height, from->PixelFormat(), true);
  // The test pictures hold no such colour (their greens are 0, 11, 40, 69, 98, 127 and 255, not
  // 32), so a pixel that is wrongly left out or wrongly drawn shows up as a difference.
  const uint32_t ground = dest.ConvertRGB(0x10, 0x20, 0x30);
  dest.Fill(ground);
  item.Draw(dest, 0, 0, 0);
  int32_t wrong = 0;
  for (int32_t y = 0; y < src.Height; ++y)
    for (int32_t x = 0; x < src.Width; ++x) {
      const uint32_t s = src.At(x, y);
      const uint32_t want =
          (s >> 24) == 0 ? ground
                         : dest.ConvertRGB(static_cast<uint8_t>(s >> 16),
                                           static_cast<uint8_t>(s >> 8), static_cast<uint8_t>(s));
      // The stored colour is not compared for a transparent pixel, nor when exact is false, as for
      // 16-bit pictures, which lose low bits.
      const bool storedOk = !exact || (s >> 24) == 0 ||
                            stored[static_cast<size_t>(y * src.Width + x)] == (s & 0xFFFFFF);
      // Each bad pixel is counted, but only the first three are printed, so that a wholly wrong
      // picture does not flood the log.
      if ((dest.Pixel(x, y) != want || !storedOk) && ++wrong <= 3)
        ADD_FAILURE() << item.Name() << " (" << x << ", " << y << "): source " << std::hex << s
                      << ", drawn " << dest.Pixel(x, y) << ", expected " << want << ", stored "
                      << stored[static_cast<size_t>(y * src.Width + x)];
    }
  EXPECT_EQ(wrong, 0) << item.Name();
}

TEST_F(PngToolTest, TransparentPngsDrawAsTheirSourcePixels) {
  TPngPixels fuchsiaInside = Figure();
  fuchsiaInside.At(12, 10) = 0xFFFF00FF;  // the usual key is taken: another must be found
  TPngPixels opaque = Photo();
  // The hole turns into opaque black here, so nothing in this picture is transparent and it must
  // be stored without a key.
  for (uint32_t& p : opaque.Pixels) p |= kOpaque;
  opaque.At(0, 0) = kOpaque;  // black, which a new item would key out
  TPngPixels limeKeyed = opaque;
  limeKeyed.At(5, 5) = 0xFF00FF00;
  WritePngFile(dir / "figure.png", Figure());
  WritePngFile(dir / "photo.png", Photo());
  WritePngFile(dir / "fuchsia.png", fuchsiaInside);
  WritePngFile(dir / "opaque.png", opaque);
  WritePngFile(dir / "lime.png", limeKeyed);
  Pack(R"([{"name": "Figure", "file": "figure.png"},
           {"name": "Photo", "file": "photo.png"},
           {"name": "Photo16", "file": "photo.png", "bitCount": 16},
           {"name": "Fuchsia", "file": "fuchsia.png"},
           {"name": "Opaque", "file": "opaque.png"},
           {"name": "Lime", "file": "lime.png", "transparentColor": "clLime"}])");
  ASSERT_EQ(list.Count(), 6);

  // Changed only after lime.png was written: the file has an opaque lime pixel, but the key asked
  // for in the manifest makes that pixel disappear when drawn.
  limeKeyed.At(5, 5) = 0;  // what the key leaves out
  // In the order of the manifest's items. Brace initialisation keeps the temporaries from Figure()
  // and Photo() alive as long as cases; the other sources are references to the locals above. The
  // figures have at most six opaque colours, so they fit in 4 bits even with a key added.
  const struct {
    const TPngPixels& source;
    bool transparent, exact;
    int32_t bitCount;
  } cases[] = {{Figure(), true, true, 4},  {Photo(), true, true, 24},
               {Photo(), true, false, 16}, {fuchsiaInside, true, true, 4},
               {opaque, false, true, 24},  {limeKeyed, true, true, 24}};
  for (int32_t i = 0; i < list.Count(); ++i) {
    SCOPED_TRACE(list.Items(i)->Name());
    EXPECT_EQ(list.Items(i)->Transparent, cases[i].transparent);
    EXPECT_EQ(DibOf(i).BitCount(), cases[i].bitCount);
    ExpectDrawnAsSource(*list.Items(i), cases[i].source, cases[i].exact);
  }
  EXPECT_EQ(list.Items(0)->TransparentColor(), 0x00FF00FF) << "fuchsia when it is free";
  EXPECT_NE(list.Items(3)->TransparentColor(), 0x00FF00FF);
  EXPECT_EQ(list.Items(5)->TransparentColor(), 0x0000FF00);
  // A key that hits opaque pixels is a warning and not a failure: Pack has already required status
  // 0.
  EXPECT_NE(packErr.find("lime.png: 1 opaque pixels have the colour key's colour"),
            std::string::npos)
      << packErr;
}

// A key that 5-6-5 cannot hold (65793 is 1, 1, 1) becomes the colour it is in 16 bits, so
// that the transparent pixels stored in 16 bits still have the key's colour: drawn on a
// surface of any depth and extracted again, they stay transparent.
TEST_F(PngToolTest, SixteenBitPicturesKeepTheirKeyAsFiveSixFiveHoldsIt) {
  WritePngFile(dir / "photo.png", Photo());
  Pack(R"([{"name": "Photo16", "file": "photo.png", "bitCount": 16, "transparentColor": 65793}])");
  const TPictureCollectionItem& item = *list.Items(0);
  ASSERT_EQ(DibOf(0).BitCount(), 16);
  EXPECT_EQ(item.TransparentColor(), clBlack);
  EXPECT_NE(packErr.find("photo.png: the colour key $00010101 becomes clBlack in 16 bits"),
            std::string::npos)
      << packErr;
  for (const TSurfacePixelFormat format :
       {TSurfacePixelFormat::RGB565, TSurfacePixelFormat::RGB888, TSurfacePixelFormat::XRGB8888}) {
    SCOPED_TRACE(BitCountOf(format));
    TDirectDrawSurface from, dest;
    from.LoadFromGraphicRect(*item.Picture()->Graphic(), TRect{0, 0, 40, 30}, format, true);
    from.SetColorKey(from.ConvertRGB(0, 0, 0));
    dest.SetSize(40, 30, format, true);
    dest.Fill(from.ConvertRGB(0x10, 0x20, 0x30));
    dest.Draw(0, 0, TRect{0, 0, 40, 30}, from, true);
    int32_t ground = 0;
    for (int32_t y = 0; y < 30; ++y)
      for (int32_t x = 0; x < 40; ++x)
        ground += dest.Pixel(x, y) == from.ConvertRGB(0x10, 0x20, 0x30);
    EXPECT_EQ(ground, 4 * 3);  // the hole
  }
  ASSERT_EQ(Run(kTool, {"extract", "--png", Path("pictures.dxg"), Path("out")}).status, 0);
  int32_t clear = 0;
  for (uint32_t p : ReadPngFile(dir / "out/000_Photo16.png").Pixels) clear += (p >> 24) == 0;
  EXPECT_EQ(clear, 4 * 3);
}

// A picture of `colors` colours, `w` x `h`, in runs of `run` pixels.
TPngPixels Colours(int32_t w, int32_t h, int32_t colors, int32_t run) {
  TPngPixels p = Blank(w, h);
  // The colour number steps once per run, counted on across row ends. With w = 64, run = 64 and 3
  // colours, rows 0, 1 and 2 have one colour each and row 3 starts over with the first.
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      p.At(x, y) = Shade(static_cast<uint32_t>(((y * w + x) / run) % colors));
  return p;
}

TEST_F(PngToolTest, StoresEachPictureInTheSmallestExactKind) {
  // The counts sit around the palette limits of 2, 16 and 256 colours. Five pixels take 15 bytes
  // in 24 bits, while five palette entries of four bytes would take 20 before any pixel is stored.
  const struct {
    const char* what;
    TPngPixels picture;
    const char* settings;
    int32_t bitCount;
    bool runLength;
  } cases[] = {
      {"two colours", Colours(9, 5, 2, 1), "", 1, false},
      {"sixteen colours, no runs", Colours(20, 20, 16, 1), "", 4, false},
      {"three colours in long runs", Colours(64, 64, 3, 64), "", 4, true},
      {"200 colours, no runs", Colours(32, 32, 200, 1), "", 8, false},
      {"64 colours in long runs", Colours(256, 64, 64, 256), "", 8, true},
      {"five pixels: smaller in 24 bits than with a palette", Colours(5, 1, 5, 1), "", 24, false},
      {"300 colours", Colours(20, 15, 300, 1), "", 24, false},
      {"300 colours asked in 16 bits", Colours(20, 15, 300, 1), R"(, "bitCount": 16)", 16, false},
      {"200 colours asked in 16 bits keep a palette", Colours(32, 32, 200, 1),
       R"(, "bitCount": 16)", 8, false},
  };
  std::string items = "[";
  for (size_t i = 0; i < std::size(cases); ++i) {
    const std::string file = "p" + std::to_string(i) + ".png";
    WritePngFile(dir / file, cases[i].picture);
    // The settings go inside the item's braces right after the file name, which is why each
    // non-empty one starts with a comma.
    items += std::string(i ? "," : "") + R"({"file": ")" + file + "\"" + cases[i].settings + "}";
  }
  Pack(items + "]");
  // As stored: a list on a display has decoded its run-length pictures for drawing.
  TPictureCollection stored;
  stored.LoadFromFile(Path("pictures.dxg"));
  ASSERT_EQ(list.Count(), static_cast<int32_t>(std::size(cases)));
  for (int32_t i = 0; i < list.Count(); ++i) {
    SCOPED_TRACE(cases[i].what);
    const auto& dib = dynamic_cast<const TDIB&>(*stored.Items(i)->Picture()->Graphic());
    EXPECT_EQ(dib.BitCount(), cases[i].bitCount);
    EXPECT_EQ(dib.Image().Compressed, cases[i].runLength);
    EXPECT_FALSE(list.Items(i)->Transparent) << "no transparent pixels, no key";
    // Only true 16-bit storage loses colour. The 200 colours asked in 16 bits keep 8 bits and a
    // palette, so they are still compared exactly.
    ExpectDrawnAsSource(*list.Items(i), cases[i].picture, cases[i].bitCount != 16);
  }
}

TEST_F(PngToolTest, ExtractedPngFilesGiveBackTheSourcePixels) {
  WritePngFile(dir / "figure.png", Figure());
  TPngPixels opaque = Photo();
  for (uint32_t& p : opaque.Pixels) p |= kOpaque;
  WritePngFile(dir / "opaque.png", opaque);
  Pack(R"([{"name": "Figure", "file": "figure.png", "patternWidth": 8},
           {"name": "Opaque", "file": "opaque.png"}, {"name": "None", "pictureClass": null}])");
  ASSERT_EQ(Run(kTool, {"extract", "--png", Path("pictures.dxg"), Path("out")}).status, 0);
  const TJson manifest = TJson::parse(ReadAll(dir / "out/manifest.json"));
  ASSERT_EQ(manifest.at("items").size(), 3u);
  EXPECT_EQ(manifest.at("items")[0].at("file"), "000_Figure.png");
  EXPECT_EQ(manifest.at("items")[0].at("patternWidth"), 8);
  EXPECT_TRUE(manifest.at("items")[2].at("file").is_null());

  const TPngPixels sources[] = {Figure(), opaque};
  // Round 0 checks the first extraction, then packs it and extracts it again for round 1. The
  // manifest parsed above serves both rounds, so the file names must come out the same the second
  // time.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round == 0 ? "extracted" : "packed and extracted again");
    for (int i = 0; i < 2; ++i) {
      const TPngPixels got = ReadPngFile(
          dir / "out" / manifest.at("items")[static_cast<size_t>(i)].at("file").get<std::string>());
      const TPngPixels& want = sources[i];
      ASSERT_EQ(got.Width, want.Width);
      ASSERT_EQ(got.Height, want.Height);
      for (size_t k = 0; k < want.Pixels.size(); ++k) {
        // For a transparent pixel only alpha 0 is required, because its colour need not survive
        // the packing.
        const bool clear = (want.Pixels[k] >> 24) == 0;
        ASSERT_EQ((got.Pixels[k] >> 24) == 0, clear) << i << " pixel " << k;
        if (!clear) {
          ASSERT_EQ(got.Pixels[k], want.Pixels[k]) << i << " pixel " << k;
        }
      }
    }
    ASSERT_EQ(Run(kTool, {"pack", Path("again.dxg"), Path("out/manifest.json")}).status, 0);
    // Removed after the pack has read it and before the next extraction, so round 1 cannot pass on
    // files left from round 0.
    std::filesystem::remove_all(dir / "out");
    ASSERT_EQ(Run(kTool, {"extract", "--png", Path("again.dxg"), Path("out")}).status, 0);
  }
}

TEST_F(PngToolTest, PreviewDrawsEveryPatternOfEveryItem) {
  // Two 8 x 8 patterns: solid red, and blue with one transparent pixel.
  TPngPixels cells = Blank(16, 8, 0xFFFF0000);
  for (int32_t y = 0; y < 8; ++y)
    for (int32_t x = 8; x < 16; ++x) cells.At(x, y) = 0xFF0000FF;
  cells.At(12, 4) = 0;
  WritePngFile(dir / "cells.png", cells);
  Pack(R"([{"name": "Cells", "file": "cells.png", "patternWidth": 8},
           {"name": "Nothing", "pictureClass": null},
           {"name": "Whole", "file": "cells.png"}])");
  const TRun r = Run(kTool, {"preview", Path("pictures.dxg"), Path("sheet.png")});
  ASSERT_EQ(r.status, 0) << r.err;
  const TPngPixels sheet = ReadPngFile(dir / "sheet.png");
  EXPECT_GE(sheet.Width, 640);
  // Counts exact colours wherever they lie, so the test does not depend on the sheet's layout, but
  // nothing else on the sheet may be pure red or pure blue.
  int64_t red = 0, blue = 0;
  for (uint32_t p : sheet.Pixels) {
    red += p == 0xFFFF0000;
    blue += p == 0xFFFF0000 ? 0 : p == 0xFF0000FF;
  }
  // Small patterns are drawn larger: the 8 x 8 patterns of "Cells" four times, the one
  // 16 x 8 pattern of "Whole" twice.
  EXPECT_EQ(red, 64 * 16 + 64 * 4);
  // The transparent pixel leaves 63 blue ones: 63 * 4 * 4 = 1008 from Cells and 63 * 2 * 2 = 252
  // from Whole, 1260 in all.
  EXPECT_EQ(blue, 63 * 16 + 63 * 4);
}

TEST_F(PngToolTest, BadPngsAndSettingsAreRefused) {
  const std::vector<uint8_t> good = EncodePng(Figure());
  WriteAll(dir / "cut.png", std::string(good.begin(), good.begin() + 60));
  WritePngFile(dir / "figure.png", Figure());
  WriteAll(dir / "dot.bmp", std::string("BM") + std::string(60, '\0'));
  const std::string m = Path("m.json");
  const struct {
    std::string items, message;
  } cases[] = {
      {R"([{"file": "cut.png"}])", Path("cut.png") + ": PNG image is not valid ("},
      {R"([{"file": "figure.png", "bitCount": 12}])", m + ": items[0].bitCount must be 16 or 24\n"},
      {R"([{"file": "figure.png", "pictureClass": "TBitmap"}])",
       m + ": items[0]: PNG pictures are stored as TDIB or TPngImage, not TBitmap\n"},
      {R"([{"file": "dot.bmp", "bitCount": 16}])",
       m + ": items[0].bitCount is for PNG pictures only\n"},
  };
  for (const auto& c : cases) {
    WriteAll(m, R"({"kind": "images", "items": )" + c.items + "}");
    const TRun r = Run(kTool, {"pack", Path("out.dxg"), m});
    EXPECT_EQ(r.status, 1) << c.items;
    EXPECT_TRUE(r.err.starts_with(c.message)) << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir / "out.dxg"));
  }
}

}  // namespace
}  // namespace vd::test
