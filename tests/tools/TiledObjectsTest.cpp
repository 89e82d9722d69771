// Tiled maps' objects, groups and custom properties through the tiled library and
// `assettool map --info`, and the values the reader refuses, with their file and line.
#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "valdrune/test/ToolRunner.h"
#include "valdrune/tiled/TiledMap.h"

namespace vd::test {
namespace {

using tiled::TTiledPropertyType;
using tiled::TTiledShape;

const std::string kTool = ASSETTOOL_BIN;

// A tileset file with a property of its own, a file property (resolved beside the TSX)
// and tiles with a type or class.
const char* kTsx = R"(<?xml version="1.0" encoding="UTF-8"?>
<tileset version="1.10" name="Terrain" tilewidth="16" tileheight="16" tilecount="8" columns="4">
 <properties>
  <property name="season" value="spring"/>
  <property name="sheet" type="file" value="sheets/a.png"/>
 </properties>
 <image source="tiles.png" width="64" height="32"/>
 <tile id="2" type="wall"><properties><property name="collide" type="bool" value="true"/></properties></tile>
 <tile id="5" class="water"><properties><property name="collide" type="int" value="1"/></properties></tile>
</tileset>
)";

// Line numbers matter: the tests of refused values count on the <object> at line 22.
const char* kTmx = R"(<?xml version="1.0" encoding="UTF-8"?>
<map version="1.10" orientation="orthogonal" width="4" height="2" tilewidth="16" tileheight="16" infinite="0">
 <properties>
  <property name="title" value="Meadow"/>
  <property name="gems" type="int" value="-3"/>
  <property name="speed" type="float" value="1.5e2"/>
  <property name="night" type="bool" value="true"/>
  <property name="tint" type="color" value="#80ff0000"/>
  <property name="sky" type="color" value="#00ff00"/>
  <property name="fog" type="color" value=""/>
  <property name="music" type="file" value="music/a.mid"/>
  <property name="boss" type="object" value="2"/>
  <property name="story">line one
line two</property>
 </properties>
 <tileset firstgid="1" source="art/t.tsx"/>
 <group id="5" name="World" class="zone">
  <properties><property name="z" type="int" value="1"/></properties>
  <layer id="1" name="Ground" width="4" height="2" visible="0"><data encoding="csv">1,2,3,4,5,6,7,8</data></layer>
  <group id="6" name="Inner" visible="0">
   <objectgroup id="2" name="Things">
    <object id="1" name="Start" type="spawn" x="16" y="16.5"><point/></object>
    <object id="2" name="Gem" class="gem" x="40" y="8" width="16" height="16" gid="2147483651" rotation="90"><properties><property name="value" type="int" value="10"/></properties></object>
    <object id="3" name="Pond" x="0" y="0" width="10" height="5"><ellipse/></object>
    <object id="4" x="1" y="2"><polygon points="0,0 10,0&#10;10,-10.25"/></object>
    <object id="5" x="1" y="2" visible="0"><polyline points="0,0 5.5,-3"/></object>
    <object id="6" x="1" y="2" width="50" height="20"><text wrap="1">Hello, world</text></object>
    <object id="7" name="Box" x="3" y="4" width="5" height="6"/>
   </objectgroup>
  </group>
  <group id="8" name="Empty"/>
 </group>
 <objectgroup id="3" name="Top"/>
 <layer id="4" name="Sky" width="4" height="2"><data encoding="csv">0,0,0,0,0,0,0,0</data></layer>
</map>
)";

class TiledObjectsTest : public TToolTest {
 protected:
  void SetUp() override {
    TToolTest::SetUp();
    std::filesystem::create_directories(dir / "art");
    WriteAll(dir / "art/t.tsx", kTsx);
    WriteAll(dir / "level.tmx", kTmx);
  }
};

TEST_F(TiledObjectsTest, ObjectsGroupsAndPropertiesAreRead) {
  const tiled::TTiledMap map = tiled::ReadTiledMap(dir / "level.tmx");

  // The map's properties, one of each type.
  const struct {
    const char* name;
    TTiledPropertyType type;
    std::string text;
    int64_t i;
    double f;
    bool b;
    uint32_t color;
  } props[] = {
      {"title", TTiledPropertyType::String, "Meadow", 0, 0, false, 0},
      {"gems", TTiledPropertyType::Int, "-3", -3, -3, false, 0},
      {"speed", TTiledPropertyType::Float, "1.5e2", 0, 150, false, 0},
      {"night", TTiledPropertyType::Bool, "true", 0, 0, true, 0},
      {"tint", TTiledPropertyType::Color, "#80ff0000", 0, 0, false, 0x80FF0000},
      {"sky", TTiledPropertyType::Color, "#00ff00", 0, 0, false, 0xFF00FF00},
      {"fog", TTiledPropertyType::Color, "", 0, 0, false, 0},
      {"music", TTiledPropertyType::File, "music/a.mid", 0, 0, false, 0},
      {"boss", TTiledPropertyType::Object, "2", 2, 0, false, 0},
      {"story", TTiledPropertyType::String, "line one\nline two", 0, 0, false, 0},
  };
  ASSERT_EQ(map.Properties.Items.size(), std::size(props));
  for (const auto& want : props) {
    SCOPED_TRACE(want.name);
    const tiled::TTiledProperty* p = map.Properties.Find(want.name);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->Type, want.type);
    EXPECT_EQ(p->Text, want.text);
    EXPECT_EQ(p->Int, want.i);
    EXPECT_EQ(p->Float, want.f);
    EXPECT_EQ(p->Bool, want.b);
    EXPECT_EQ(p->Color, want.color);
  }
  EXPECT_EQ(map.Properties.Find("music")->File, dir / "music/a.mid");
  EXPECT_EQ(map.Properties.Find("Title"), nullptr);  // names are case-sensitive

  // The tileset's properties and tiles; a file property is taken beside the TSX.
  ASSERT_EQ(map.Tilesets.size(), 1u);
  const tiled::TTiledTileset& ts = map.Tilesets[0];
  EXPECT_EQ(ts.Properties.Find("season")->Text, "spring");
  EXPECT_EQ(ts.Properties.Find("sheet")->File, dir / "art/sheets/a.png");
  ASSERT_EQ(ts.Tiles.size(), 2u);
  EXPECT_EQ(ts.Tiles.at(2).Type, "wall");
  EXPECT_EQ(ts.Tiles.at(5).Type, "water");
  EXPECT_TRUE(ts.Flag(2, "collide"));
  EXPECT_FALSE(ts.Flag(5, "collide"));  // an int, not a bool
  EXPECT_FALSE(ts.Flag(3, "collide"));

  // Layers and groups in drawing order, each knowing the group that holds it.
  ASSERT_EQ(map.Groups.size(), 3u);
  ASSERT_EQ(map.Layers.size(), 2u);
  ASSERT_EQ(map.ObjectLayers.size(), 2u);
  const struct {
    const tiled::TTiledLayerBase* layer;
    const char* name;
    int32_t id, order, group;
    bool visible;
  } places[] = {
      {&map.Groups[0], "World", 5, 0, -1, true}, {&map.Layers[0], "Ground", 1, 1, 0, false},
      {&map.Groups[1], "Inner", 6, 2, 0, false}, {&map.ObjectLayers[0], "Things", 2, 3, 1, true},
      {&map.Groups[2], "Empty", 8, 4, 0, true},  {&map.ObjectLayers[1], "Top", 3, 5, -1, true},
      {&map.Layers[1], "Sky", 4, 6, -1, true},
  };
  for (const auto& want : places) {
    SCOPED_TRACE(want.name);
    EXPECT_EQ(want.layer->Name, want.name);
    EXPECT_EQ(want.layer->Id, want.id);
    EXPECT_EQ(want.layer->Order, want.order);
    EXPECT_EQ(want.layer->Group, want.group);
    EXPECT_EQ(want.layer->Visible, want.visible);
  }
  EXPECT_EQ(map.Groups[0].Class, "zone");
  EXPECT_EQ(map.Groups[0].Properties.Find("z")->Int, 1);
  EXPECT_EQ(map.Layer("Ground").Gids, (std::vector<uint32_t>{1, 2, 3, 4, 5, 6, 7, 8}));

  // Every object with its shape.
  const std::vector<tiled::TTiledObject>& objects = map.ObjectLayer("Things").Objects;
  const struct {
    int32_t id;
    const char* name;
    const char* type;
    TTiledShape shape;
    double x, y, w, h, rotation;
    uint32_t gid;
    bool visible;
    std::vector<std::pair<double, double>> points;
    const char* text;
  } want[] = {
      {1, "Start", "spawn", TTiledShape::Point, 16, 16.5, 0, 0, 0, 0, true, {}, ""},
      {2, "Gem", "gem", TTiledShape::Rectangle, 40, 8, 16, 16, 90, 0x80000003u, true, {}, ""},
      {3, "Pond", "", TTiledShape::Ellipse, 0, 0, 10, 5, 0, 0, true, {}, ""},
      {4,
       "",
       "",
       TTiledShape::Polygon,
       1,
       2,
       0,
       0,
       0,
       0,
       true,
       {{0, 0}, {10, 0}, {10, -10.25}},
       ""},
      {5, "", "", TTiledShape::Polyline, 1, 2, 0, 0, 0, 0, false, {{0, 0}, {5.5, -3}}, ""},
      {6, "", "", TTiledShape::Text, 1, 2, 50, 20, 0, 0, true, {}, "Hello, world"},
      {7, "Box", "", TTiledShape::Rectangle, 3, 4, 5, 6, 0, 0, true, {}, ""},
  };
  ASSERT_EQ(objects.size(), std::size(want));
  for (size_t i = 0; i < objects.size(); ++i) {
    SCOPED_TRACE(want[i].id);
    const tiled::TTiledObject& o = objects[i];
    EXPECT_EQ(o.Id, want[i].id);
    EXPECT_EQ(o.Name, want[i].name);
    EXPECT_EQ(o.Type, want[i].type);
    EXPECT_EQ(o.Shape, want[i].shape);
    EXPECT_EQ(o.X, want[i].x);
    EXPECT_EQ(o.Y, want[i].y);
    EXPECT_EQ(o.Width, want[i].w);
    EXPECT_EQ(o.Height, want[i].h);
    EXPECT_EQ(o.Rotation, want[i].rotation);
    EXPECT_EQ(o.Gid, want[i].gid);
    EXPECT_EQ(o.Visible, want[i].visible);
    std::vector<std::pair<double, double>> points;
    for (const tiled::TTiledPoint& p : o.Points) points.emplace_back(p.X, p.Y);
    EXPECT_EQ(points, want[i].points);
    EXPECT_EQ(o.Text, want[i].text);
  }
  EXPECT_EQ(objects[1].Properties.Find("value")->Int, 10);
  EXPECT_EQ(map.TilesetOf(objects[1].Gid), &ts);  // flip flags aside
  EXPECT_TRUE(map.ObjectLayer("Top").Objects.empty());
}

TEST_F(TiledObjectsTest, ALayerTheMapLacksIsAnErrorNamingItAndTheFile) {
  const tiled::TTiledMap map = tiled::ReadTiledMap(dir / "level.tmx");
  const std::string f = (dir / "level.tmx").string();
  EXPECT_EQ(map.FindLayer("Walls"), nullptr);
  EXPECT_EQ(map.FindObjectLayer("Ground"), nullptr);  // a tile layer, not an object layer
  for (const auto& [call, message] : std::vector<std::pair<std::function<void()>, std::string>>{
           {[&] { map.Layer("Walls"); }, f + ": the map has no tile layer \"Walls\""},
           {[&] { map.Layer("Things"); }, f + ": the map has no tile layer \"Things\""},
           {[&] { map.ObjectLayer("Ground"); }, f + ": the map has no object layer \"Ground\""}}) {
    try {
      call();
      ADD_FAILURE() << "no error for " << message;
    } catch (const tiled::ETiledError& e) {
      EXPECT_EQ(e.Message, message);
    }
  }
}

TEST_F(TiledObjectsTest, MapInfoPrintsLayersTilesetsObjectsAndPropertiesAsJson) {
  const TRun r = Run(kTool, {"map", "--info", Path("level.tmx")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const nlohmann::json j = nlohmann::json::parse(r.out);
  EXPECT_EQ(j["width"], 4);
  EXPECT_EQ(j["tileHeight"], 16);
  // Properties keep their type in JSON: numbers, booleans, and text as written.
  const nlohmann::json& props = j["properties"];
  ASSERT_EQ(props.size(), 10u);
  EXPECT_EQ(props[1], (nlohmann::json{{"name", "gems"}, {"type", "int"}, {"value", -3}}));
  EXPECT_EQ(props[2]["value"], 150.0);
  EXPECT_EQ(props[3]["value"], true);
  EXPECT_EQ(props[4]["value"], "#80ff0000");
  EXPECT_EQ(props[8], (nlohmann::json{{"name", "boss"}, {"type", "object"}, {"value", 2}}));
  EXPECT_EQ(props[9]["value"], "line one\nline two");

  const nlohmann::json& ts = j["tilesets"].at(0);
  EXPECT_EQ(ts["name"], "Terrain");
  EXPECT_EQ(ts["firstGid"], 1);
  EXPECT_EQ(ts["tileCount"], 8);
  EXPECT_EQ(ts["tiles"].size(), 2u);
  EXPECT_EQ(ts["tiles"][0]["type"], "wall");
  EXPECT_EQ(ts["tiles"][0]["properties"][0]["value"], true);

  // Every layer and group in drawing order, each with the order of its group.
  const nlohmann::json& layers = j["layers"];
  std::vector<std::string> seen;
  for (const auto& l : layers)
    seen.push_back(l["kind"].get<std::string>() + " " + l["name"].get<std::string>() + " " +
                   (l["group"].is_null() ? "-" : std::to_string(l["group"].get<int>())));
  EXPECT_EQ(seen, (std::vector<std::string>{"group World -", "tiles Ground 0", "group Inner 0",
                                            "objects Things 2", "group Empty 0", "objects Top -",
                                            "tiles Sky -"}));
  EXPECT_EQ(layers[1]["width"], 4);
  EXPECT_EQ(layers[1]["visible"], false);
  const nlohmann::json& objects = layers[3]["objects"];
  ASSERT_EQ(objects.size(), 7u);
  EXPECT_EQ(objects[0]["shape"], "point");
  EXPECT_EQ(objects[1]["gid"], 0x80000003u);
  EXPECT_EQ(objects[1]["type"], "gem");
  EXPECT_EQ(objects[1]["rotation"], 90.0);
  EXPECT_EQ(objects[1]["properties"][0]["value"], 10);
  EXPECT_EQ(objects[3]["points"], (nlohmann::json{{{"x", 0.0}, {"y", 0.0}},
                                                  {{"x", 10.0}, {"y", 0.0}},
                                                  {{"x", 10.0}, {"y", -10.25}}}));
  EXPECT_EQ(objects[5]["text"], "Hello, world");

  // A map it cannot read: the reader's message and exit status 1; a missing operand is a
  // usage error.
  WriteAll(dir / "bad.tmx", "<map width=\"x\"/>");
  const TRun bad = Run(kTool, {"map", "--info", Path("bad.tmx")});
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.out, "");
  EXPECT_EQ(bad.err, Path("bad.tmx") + ":1: width=\"x\" must be an integer from 1 to 2147483647\n");
  EXPECT_EQ(Run(kTool, {"map", "--info"}).status, 2);
  EXPECT_EQ(Run(kTool, {"map", "--info", Path("level.tmx"), Path("x.dxg")}).status, 2);
}

// The object at line 22 of kTmx replaced by `object`: every refused value names the file,
// the line and what is wrong.
TEST_F(TiledObjectsTest, BadValuesAreRefusedWithFileAndLine) {
  const std::string f = Path("bad.tmx");
  const std::string at = f + ":22: ";
  const std::string start =
      R"(<object id="1" name="Start" type="spawn" x="16" y="16.5"><point/></object>)";
  const auto prop = [](const char* type, const char* value) {
    return std::string(R"(<object id="1"><properties><property name="p" type=")") + type +
           "\" value=\"" + value + "\"/></properties></object>";
  };
  const struct {
    std::string object, message;
  } cases[] = {
      {prop("int", "12x"), "property \"p\": \"12x\" is not an integer"},
      {prop("int", "9223372036854775808"),
       "property \"p\": \"9223372036854775808\" is not an integer"},
      {prop("float", "nan"), "property \"p\": \"nan\" is not a finite number"},
      {prop("float", "1e999"), "property \"p\": \"1e999\" is not a finite number"},
      {prop("bool", "yes"), "property \"p\": \"yes\" is not true or false"},
      {prop("color", "#12345"),
       "property \"p\": \"#12345\" is not a colour (#AARRGGBB or #RRGGBB)"},
      {prop("color", "ff0000"),
       "property \"p\": \"ff0000\" is not a colour (#AARRGGBB or #RRGGBB)"},
      {prop("object", "-1"), "property \"p\": \"-1\" is not an object id"},
      {prop("class", ""), "property \"p\": properties of a class type are not supported"},
      {prop("vector", "1"), "property \"p\": type \"vector\" is not one Tiled writes"},
      {R"(<object id="1" x="inf"/>)", "x=\"inf\" must be a finite number"},
      {R"(<object id="1" rotation="1.5deg"/>)", "rotation=\"1.5deg\" must be a finite number"},
      {R"(<object id="1" gid="1junk"/>)", "gid=\"1junk\" must be an integer from 0 to 4294967295"},
      {R"(<object id="1" gid="4294967297"/>)",
       "gid=\"4294967297\" must be an integer from 0 to 4294967295"},
      {R"(<object id="1" visible="2"/>)", "visible=\"2\" must be an integer from 0 to 1"},
      {R"(<object id="1"><polygon points="0,0 10"/></object>)",
       "point \"10\" is not two finite numbers \"x,y\""},
      {R"(<object id="1"><polyline points=" "/></object>)", "<polyline> has no points"},
      {R"(<object id="9" template="gem.tx" x="1"/>)",
       "object 9 is made from the template gem.tx; templates are not supported (detach the "
       "object from it in Tiled)"},
  };
  const std::string tmx = kTmx;
  for (const auto& c : cases) {
    std::string map = tmx;
    map.replace(map.find(start), start.size(), c.object);
    WriteAll(f, map);
    try {
      tiled::ReadTiledMap(f);
      ADD_FAILURE() << "read: " << c.object;
    } catch (const tiled::ETiledError& e) {
      EXPECT_EQ(e.Message, at + c.message);
    }
  }
}

// The last id of each tileset belongs to it, the next id to the next tileset or to none.
TEST(TiledTilesetOfTest, EveryTilesetKeepsItsLastId) {
  tiled::TTiledMap map;
  map.Tilesets.resize(2);
  map.Tilesets[0].FirstGid = 1;
  map.Tilesets[0].TileCount = 8;
  map.Tilesets[1].FirstGid = 9;
  map.Tilesets[1].TileCount = 4;
  const tiled::TTiledTileset* a = &map.Tilesets[0];
  const tiled::TTiledTileset* b = &map.Tilesets[1];
  const struct {
    uint32_t gid;
    const tiled::TTiledTileset* want;
  } cases[] = {{0, nullptr},
               {1, a},
               {8, a},
               {9, b},
               {12, b},
               {13, nullptr},
               {0x80000008u, a},
               {0x1000000Cu, b},
               {0xF000000Du, nullptr},
               {0x0FFFFFFFu, nullptr}};
  for (const auto& c : cases) EXPECT_EQ(map.TilesetOf(c.gid), c.want) << std::hex << c.gid;
  // A gap between tilesets holds no tiles.
  map.Tilesets[1].FirstGid = 20;
  EXPECT_EQ(map.TilesetOf(9), nullptr);
  EXPECT_EQ(map.TilesetOf(19), nullptr);
  EXPECT_EQ(map.TilesetOf(20), b);
}

// A tileset's item name is its name in the engine's code page, byte for byte.
TEST(TiledTilesetNameTest, NamesComeInTheEnginesCodePageOrNotAtAll) {
  const struct {
    const char* utf8;
    const char* item;  // nullptr: refused
  } cases[] = {
      {"Terrain", "Terrain"}, {"Pr\u00E9s \u20AC \u0178", "Pr\xE9s \x80 \x9F"},
      {"\u0081", "\x81"},   // a byte the code page leaves undefined keeps its place
      {"\u540D", nullptr},  // no byte holds it
      {"\uFFFD", nullptr},  // the replacement sign is no byte either
  };
  for (const auto& c : cases) {
    tiled::TTiledTileset ts;
    ts.Name = c.utf8;
    try {
      EXPECT_EQ(tiled::TilesetItemName(ts), c.item ? c.item : "(refused)") << c.utf8;
    } catch (const tiled::ETiledError& e) {
      EXPECT_EQ(c.item, nullptr) << e.Message;
      EXPECT_EQ(e.Message,
                "tileset \"" + ts.Name + "\": the name holds a character the engine's text lacks");
    }
  }
}

}  // namespace
}  // namespace vd::test
