// A map read again when its file or its tileset's file changes.
#include "valdrune/tiled/TiledWatch.h"

#include <gtest/gtest.h>

#include <string>

#include "valdrune/test/Headless.h"
#include "valdrune/test/ToolRunner.h"
#include "valdrune/window/FileWatch.h"
#include "valdrune/window/Forms.h"

namespace vd {
namespace {

class TiledWatchTest : public test::TToolTest {
 protected:
  void SetUp() override {
    TToolTest::SetUp();
    test::InstallHeadless();
    Application().Reset();
    SetFileWatching(true);
  }
  void TearDown() override {
    SetFileWatching(false);
    Application().Reset();
    TToolTest::TearDown();
  }
  // A 2 x 1 map of the tileset in tiles.tsx, its cells as given (CSV).
  void WriteMap(const std::string& cells) const {
    test::WriteAll(Path("level.tmx"), R"(<?xml version="1.0" encoding="UTF-8"?>
<map version="1.10" orientation="orthogonal" width="2" height="1" tilewidth="16" tileheight="16" infinite="0">
 <tileset firstgid="1" source="tiles.tsx"/>
 <layer name="Ground" width="2" height="1"><data encoding="csv">)" +
                                          cells +
                                          R"(</data></layer>
</map>
)");
  }
  void WriteTileset(const std::string& name) const {
    test::WriteAll(Path("tiles.tsx"), R"(<?xml version="1.0" encoding="UTF-8"?>
<tileset name=")" + name + R"(" tilewidth="16" tileheight="16" tilecount="4" columns="2">
 <image source="tiles.png" width="32" height="32"/>
</tileset>
)");
  }
};

TEST_F(TiledWatchTest, TheMapIsReadAgainWhenItOrItsTilesetChanges) {
  WriteTileset("Terrain");
  WriteMap("1,2");
  std::vector<std::string> applied;  // the cells and the tileset's name, per apply
  tiled::TTiledMapWatch watch(Path("level.tmx"), [&](const tiled::TTiledMap& map) {
    const auto& g = map.Layers.at(0).Gids;
    applied.push_back(std::to_string(g[0]) + "," + std::to_string(g[1]) + " " +
                      map.Tilesets.at(0).Name);
  });
  ASSERT_EQ(applied, (std::vector<std::string>{"1,2 Terrain"}));

  WriteMap("3,4");
  EXPECT_EQ(PollFileWatches(), 1);
  WriteTileset("Rock");
  EXPECT_EQ(PollFileWatches(), 1);
  EXPECT_EQ(applied, (std::vector<std::string>{"1,2 Terrain", "3,4 Terrain", "3,4 Rock"}));
  EXPECT_EQ(watch.Map().Layers.at(0).Gids[0], 3u);

  // Broken: not applied, shown once; mended: applied again.
  test::WriteAll(Path("level.tmx"), "<map");
  EXPECT_EQ(PollFileWatches(), 1);
  EXPECT_EQ(PollFileWatches(), 0);
  EXPECT_EQ(applied.size(), 3u);
  EXPECT_EQ(watch.Map().Layers.at(0).Gids[0], 3u);
  ASSERT_EQ(test::Headless().ErrorBoxes().size(), 1u);
  EXPECT_EQ(test::Headless().ErrorBoxes()[0].Text.rfind(Path("level.tmx") + ": ", 0), 0u)
      << test::Headless().ErrorBoxes()[0].Text;
  WriteMap("2,1");
  EXPECT_EQ(PollFileWatches(), 1);
  EXPECT_EQ(applied.back(), "2,1 Rock");
}

}  // namespace
}  // namespace vd
