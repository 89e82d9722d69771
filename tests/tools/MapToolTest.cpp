// Tiled maps through the asset tool and the tiled library: a map's tilesets packed into an
// image archive, its layers read into background sprites, drawn by the engine and checked
// against the tileset picture's own pixels; and the errors of maps the engine cannot take.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MapFixture.h"
#include "PngFixture.h"
#include "valdrune/dx/Display.h"
#include "valdrune/graphics/Surface.h"
#include "valdrune/images/DXDraws.h"
#include "valdrune/sprite/DXSprite.h"
#include "valdrune/test/ToolRunner.h"
#include "valdrune/tiled/TiledMap.h"

namespace vd::test {
namespace {

// Makes a tileset picture and a map from formulas, so the expected colour of a drawn pixel can be
// computed again instead of being stored. Layers gives the cells, LayerData writes them in the
// layer's encoding, and WriteMapFiles puts picture, tileset and map into the test's folder. The
// first test sends them through the tool and the engine and compares pixels. The other two vary
// the small map from SmallMap and expect fixed messages: ReadTiledMap refuses what is wrong with
// the file, FillBackground what the sprite cannot draw.
const std::string kTool = ASSETTOOL_BIN;

// These sizes, and those of the map below, appear again as plain numbers in WriteMapFiles and have
// to change together with them. The picture is 2 * 2 + 4 * 17 - 1 = 71 pixels wide and 2 * 2 + 2 *
// 17 - 1 = 37 high.
constexpr int32_t kTile = 16, kSpacing = 1, kMargin = 2, kColumns = 4, kRows = 2;
constexpr int32_t kMapW = 20, kMapH = 15;
constexpr uint32_t kGutter = 0xFF00FFFF;  // margin and spacing: never part of a tile

// Tile t's pixel (x, y): a colour of its own, fully transparent in a pattern on tiles 1
// and 5.
uint32_t TilePixel(int32_t t, int32_t x, int32_t y) {
  // Alpha is 0 but the colour is not, so a picture that lost its alpha would show 0x123456 instead
  // of the ground behind it.
  if ((t == 1 || t == 5) && (x + 2 * y) % 5 == 0) return 0x00123456;
  // The parts stay within a byte: red is at most 7 * 30 + 10 = 220, green and blue at most 15 * 15
  // = 225. Red tells the tile and the other two the place in it, so a wrong tile, a shift or a
  // mirrored tile shows up.
  return 0xFF000000u | static_cast<uint32_t>(t * 30 + 10) << 16 |
         static_cast<uint32_t>(x * 15) << 8 | static_cast<uint32_t>(y * 15);
}

TPngPixels Tileset() {
  TPngPixels p = Blank(2 * kMargin + kColumns * (kTile + kSpacing) - kSpacing,
                       2 * kMargin + kRows * (kTile + kSpacing) - kSpacing, kGutter);
  // Tile 5 is in column 5 % 4 = 1 and row 5 / 4 = 1, so its corner lies at 2 + 17 = 19 both ways.
  // The drawing test finds its source pixel with the same formula.
  for (int32_t t = 0; t < kColumns * kRows; ++t)
    for (int32_t y = 0; y < kTile; ++y)
      for (int32_t x = 0; x < kTile; ++x)
        p.At(kMargin + t % kColumns * (kTile + kSpacing) + x,
             kMargin + t / kColumns * (kTile + kSpacing) + y) = TilePixel(t, x, y);
  return p;
}

// Four bytes a cell, low byte first, which is the layout Tiled puts under base64: tile 2 becomes
// 02 00 00 00.
std::vector<uint8_t> LittleEndian(const std::vector<uint32_t>& gids) {
  std::vector<uint8_t> b;
  for (uint32_t g : gids)
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(g >> (8 * i)));
  return b;
}

// The layers of the test map, each in another of the encodings Tiled writes.
struct TLayerCase {
  const char* name;
  const char* encoding;  // the <data> element's attributes
  std::vector<uint32_t> gids;
};

std::vector<TLayerCase> Layers() {
  std::vector<TLayerCase> layers = {{"Ground", R"(encoding="csv")", {}},
                                    {"Walls", R"(encoding="base64" compression="zlib")", {}},
                                    {"Decor", R"(encoding="base64" compression="gzip")", {}},
                                    {"Marks", R"(encoding="base64")", {}},
                                    {"Old", "", {}}};
  for (size_t l = 0; l < layers.size(); ++l)
    for (int32_t y = 0; y < kMapH; ++y)
      for (int32_t x = 0; x < kMapW; ++x) {
        // The result runs from 0 to 10. On the ground it wraps to tiles 1 to 8; on the other
        // layers 8, 9 and 10 become empty cells. The layer number shifts the pattern: cell (0, 0)
        // gets 0 on Ground, so tile 1, and 7 on Walls, so tile 8.
        const int32_t v = (x * 3 + y * 5 + static_cast<int32_t>(l) * 7) % 11;
        // Every tile appears, and some cells stay empty (0) except on the ground.
        layers[l].gids.push_back(l == 0 ? 1 + v % 8 : v < 8 ? 1 + static_cast<uint32_t>(v) : 0);
      }
  return layers;
}

std::string LayerData(const TLayerCase& layer) {
  const std::string enc = layer.encoding;
  std::string text;
  if (enc.find("csv") != std::string::npos) {
    for (size_t i = 0; i < layer.gids.size(); ++i)
      text += std::to_string(layer.gids[i]) + (i + 1 < layer.gids.size() ? "," : "") +
              ((i + 1) % kMapW == 0 ? "\n" : "");
  } else if (enc.empty()) {
    for (uint32_t g : layer.gids) text += "<tile gid=\"" + std::to_string(g) + "\"/>\n";
  } else {
    const bool zlib = enc.find("zlib") != std::string::npos;
    const bool gzip = enc.find("gzip") != std::string::npos;
    const std::vector<uint8_t> raw = LittleEndian(layer.gids);
    text = Base64(zlib || gzip ? Deflate(raw, gzip) : raw);
  }
  return "  <layer id=\"1\" name=\"" + std::string(layer.name) + "\" width=\"" +
         std::to_string(kMapW) + "\" height=\"" + std::to_string(kMapH) + "\">\n   <data " +
         layer.encoding + ">\n" + text + "\n</data>\n  </layer>\n";
}

class MapToolTest : public TToolTest {
 protected:
  // The folder art must exist before this is called. Tile ids in the tileset count from 0 and cell
  // values from firstgid 1, so id 2 is cell value 3. Tile 6 has collide set to false, which must
  // have the same effect as no property.
  void WriteMapFiles() {
    WritePngFile(dir / "art/tiles.png", Tileset());
    WriteAll(dir / "art/tiles.tsx", R"(<?xml version="1.0" encoding="UTF-8"?>
<tileset version="1.10" name="Terrain" tilewidth="16" tileheight="16" spacing="1" margin="2" tilecount="8" columns="4">
 <image source="tiles.png" width="71" height="37"/>
 <tile id="2"><properties><property name="collide" type="bool" value="true"/></properties></tile>
 <tile id="5"><properties><property name="collide" type="bool" value="true"/>
   <property name="kind" value="water"/></properties></tile>
 <tile id="6"><properties><property name="collide" type="bool" value="false"/></properties></tile>
</tileset>
)");
    std::string map = R"(<?xml version="1.0" encoding="UTF-8"?>
<map version="1.10" orientation="orthogonal" renderorder="right-down" width="20" height="15" tilewidth="16" tileheight="16" infinite="0">
 <tileset firstgid="1" source="art/tiles.tsx"/>
)";
    map += " <group name=\"Below\">\n";
    // The layers lie inside a group, so the reader has to look into it, and the object group that
    // follows must not be counted among them.
    for (const TLayerCase& l : Layers()) map += LayerData(l);
    map += " </group>\n <objectgroup name=\"Spawns\"/>\n</map>\n";
    WriteAll(dir / "level.tmx", map);
  }
};

TEST_F(MapToolTest, MapCellsDrawAsTheTilesetsPixels) {
  std::filesystem::create_directories(dir / "art");
  WriteMapFiles();
  PlantLink("level.dxg");
  const TRun r = Run(kTool, {"map", Path("level.tmx"), Path("level.dxg")});
  ASSERT_EQ(r.status, 0) << r.err;
  ExpectLinkReplaced("level.dxg");

  TDXDraw display(nullptr);
  display.Initialize();
  TPictureCollection images;
  images.Initialize(&display);
  images.LoadFromFile(Path("level.dxg"));
  ASSERT_EQ(images.Count(), 1);
  const TPictureCollectionItem& item = *images.Items(0);
  EXPECT_EQ(item.Name(), "Terrain");
  EXPECT_EQ(item.PatternCount(), kColumns * kRows);
  EXPECT_TRUE(item.Transparent);

  const tiled::TTiledMap map = tiled::ReadTiledMap(dir / "level.tmx");
  const std::vector<TLayerCase> layers = Layers();
  ASSERT_EQ(map.Layers.size(), layers.size());
  const TPngPixels source = Tileset();
  for (const TLayerCase& want : layers) {
    SCOPED_TRACE(want.name);
    const tiled::TTiledLayer* layer = map.FindLayer(want.name);
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->Gids, want.gids);

    TSpriteEngine engine(nullptr);
    TDirectDrawSurface surface;
    surface.SetSize(kMapW * kTile, kMapH * kTile, item.PatternSurface(0)->PixelFormat(), true);
    const uint32_t ground = surface.ConvertRGB(0x20, 0x30, 0x40);
    surface.Fill(ground);
    engine.SetSurface(&surface);
    TBackgroundSprite sprite(&engine);
    tiled::FillBackground(map, *layer, sprite, &images);
    ASSERT_EQ(sprite.Image(), &item);
    EXPECT_EQ(sprite.Width, kMapW * kTile);
    engine.Draw();

    int32_t wrongCells = 0, wrongPixels = 0;
    for (int32_t cy = 0; cy < kMapH; ++cy)
      for (int32_t cx = 0; cx < kMapW; ++cx) {
        const uint32_t gid = want.gids[static_cast<size_t>(cy * kMapW + cx)];
        const int32_t t = static_cast<int32_t>(gid) - 1;
        const bool blocks = t == 2 || t == 5;
        wrongCells += sprite.Chips(cx, cy) != t || sprite.CollisionMap(cx, cy) != blocks;
        for (int32_t y = 0; y < kTile; ++y)
          for (int32_t x = 0; x < kTile; ++x) {
            const uint32_t s = t < 0 ? 0
                                     : source.At(kMargin + t % kColumns * (kTile + kSpacing) + x,
                                                 kMargin + t / kColumns * (kTile + kSpacing) + y);
            const uint32_t expected =
                (s >> 24) == 0
                    ? ground
                    : surface.ConvertRGB(static_cast<uint8_t>(s >> 16),
                                         static_cast<uint8_t>(s >> 8), static_cast<uint8_t>(s));
            const uint32_t got = surface.Pixel(cx * kTile + x, cy * kTile + y);
            if (got != expected && ++wrongPixels <= 3)
              ADD_FAILURE() << "cell (" << cx << ", " << cy << ") pixel (" << x << ", " << y
                            << "): drawn " << std::hex << got << ", tile pixel " << s;
          }
      }
    EXPECT_EQ(wrongCells, 0);
    EXPECT_EQ(wrongPixels, 0);
  }
}

// A map of 2 x 2 cells whose one layer holds `data` (lines as given), with `mapAttrs`
// added to the <map> element and `tileset` as its tileset element.
std::string SmallMap(
    const std::string& dataAttrs, const std::string& data, const std::string& mapAttrs = "",
    const std::string& tileset = R"(<tileset firstgid="1" source="art/tiles.tsx"/>)") {
  return "<?xml version=\"1.0\"?>\n"                        // 1
         "<map width=\"2\" height=\"2\" tilewidth=\"16\" "  // 2
         "tileheight=\"16\"" +
         mapAttrs + ">\n " + tileset +                         // 3
         "\n <layer name=\"Bad\" width=\"2\" height=\"2\">\n"  // 4
         "  <data " +
         dataAttrs + ">" + data +  // 5 onwards
         "</data>\n </layer>\n</map>\n";
}

TEST_F(MapToolTest, MapsTheEngineCannotTakeAreRefusedWithFileAndLine) {
  std::filesystem::create_directories(dir / "art");
  WriteMapFiles();
  const std::string f = Path("bad.tmx");
  const std::vector<uint8_t> cells = LittleEndian({1, 2, 3, 4});
  std::vector<uint8_t> damaged = Deflate(cells, false);
  // A zlib stream ends with its checksum, so the cells still unpack to the right values and it
  // takes that check to notice the damage.
  damaged.back() ^= 0x5A;  // the checksum
  const struct {
    std::string map, message;
  } cases[] = {
      {SmallMap(R"(encoding="csv")", "\n1,2,\n3,x7\n"),
       f + ":7: layer \"Bad\": bad CSV value \"x7\""},
      {SmallMap(R"(encoding="csv")", "\n1,,\n3,4\n"),
       f + ":6: layer \"Bad\": a CSV value is missing"},
      {SmallMap(R"(encoding="csv")", "\n1,2,3\n"),
       f + ":5: layer \"Bad\": the data holds 3 cells, the layer has 2 x 2"},
      {SmallMap(R"(encoding="hex")", "01020304"),
       f + ":5: layer \"Bad\": encoding \"hex\" is not supported (csv, base64 or XML)"},
      {SmallMap(R"(encoding="base64" compression="zstd")", Base64(cells)),
       f + ":5: layer \"Bad\": compression \"zstd\" is not supported (zlib, gzip or none)"},
      {SmallMap(R"(encoding="base64" compression="zlib")", Base64(damaged)),
       f + ":5: layer \"Bad\": the compressed data is damaged"},
      {SmallMap(R"(encoding="base64" compression="zlib")",
                Base64(Deflate(LittleEndian({1, 2, 3, 4, 5}), false))),
       f + ":5: layer \"Bad\": the compressed data holds more cells than the layer has"},
      {SmallMap(R"(encoding="base64")", "AQAAAA*="),
       f + ":5: layer \"Bad\": the base64 data holds a character it cannot"},
      {SmallMap(R"(encoding="csv")", "1,2,3,4", " infinite=\"1\""),
       f + ":2: infinite maps are not supported"},
      {SmallMap(R"(encoding="csv")",
                "<chunk x=\"0\" y=\"0\" width=\"2\" height=\"2\">1,2,3,4</chunk>"),
       f + ":5: layer \"Bad\": infinite maps are not supported"},
      {SmallMap(R"(encoding="csv")", "1,2,3,4", "",
                R"(<tileset firstgid="1" source="art/none.tsx"/>)"),
       f + ":3: tileset file " + Path("art/none.tsx") + " cannot be opened"},
      {SmallMap(R"(encoding="csv")", "1,2,3,4", "",
                R"(<tileset firstgid="1" name="Loose" tilewidth="16" tileheight="16"/>)"),
       f + ":3: tileset \"Loose\" has no picture of its own; tilesets of separate pictures are not "
           "supported"},
      {SmallMap(R"(encoding="csv")", "1,2,3,4", " orientation=\"isometric\""),
       f + ":2: isometric maps are not supported, only orthogonal ones"},
      {SmallMap(R"(encoding="csv)", "1,2,3,4"), f + ":5: the XML is not valid ("},
  };
  for (const auto& c : cases) {
    WriteAll(f, c.map);
    try {
      tiled::ReadTiledMap(f);
      ADD_FAILURE() << "read: " << c.map;
    } catch (const Exception& e) {
      EXPECT_TRUE(e.Message.starts_with(c.message)) << e.Message << "\nexpected: " << c.message;
    }
  }
  // The tool reports the same, with exit status 1 and no archive.
  WriteAll(f, cases[0].map);
  // The tool prints the reader's message unchanged with a line break after it, so the comparison
  // here is exact.
  const TRun r = Run(kTool, {"map", f, Path("bad.dxg")});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, cases[0].message + "\n");
  EXPECT_FALSE(std::filesystem::exists(dir / "bad.dxg"));
}

TEST_F(MapToolTest, LayersTheSpriteCannotDrawAreRefusedWithTheirCell) {
  std::filesystem::create_directories(dir / "art");
  WriteMapFiles();
  const std::string f = Path("bad.tmx");
  const std::string second = R"(<tileset firstgid="1" source="art/tiles.tsx"/>
 <tileset firstgid="9" name="More" tilewidth="16" tileheight="16" tilecount="8" columns="4"><image source="tiles.png" width="71" height="37"/></tileset>)";
  const std::string where = f + ": layer \"Bad\", cell (1, 0): ";
  // 2147483650 is 0x80000002, tile 2 with the top bit set, which Tiled uses for a horizontal flip.
  // One tileset ends at 8, so 99 belongs to none, and 9 is the first tile of the second tileset.
  // The bad value is the second in its row, hence cell (1, 0).
  const struct {
    std::string map, message;
  } cases[] = {
      {SmallMap(R"(encoding="csv")", "1,2147483650,3,4"),
       where + "the tile is flipped or rotated, which the engine cannot draw"},
      {SmallMap(R"(encoding="csv")", "1,99,3,4"), where + "no tileset holds tile 99"},
      {SmallMap(R"(encoding="csv")", "1,9,3,4", "", second),
       where + "tiles of tilesets \"Terrain\" and \"More\" in one layer; a background sprite draws "
               "from one"},
  };
  for (const auto& c : cases) {
    WriteAll(f, c.map);
    // Outside the try block because reading must succeed: the refusal has to come from
    // FillBackground.
    const tiled::TTiledMap map = tiled::ReadTiledMap(f);
    TSpriteEngine engine(nullptr);
    TBackgroundSprite sprite(&engine);
    try {
      tiled::FillBackground(map, map.Layers.at(0), sprite, nullptr);
      ADD_FAILURE() << "filled: " << c.map;
    } catch (const tiled::ETiledError& e) {
      EXPECT_EQ(e.Message, c.message);
    }
  }
}

}  // namespace
}  // namespace vd::test
