// Hostile Tiled maps: deep groups, maps past their budget, files that are not regular
// files, tileset sizes whose arithmetic would overflow and malformed tile ids. Each must
// end in the reader's error naming the file (and line), or read as it says, never in a
// crash, a wait or memory without bound.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <string>
#include <vector>

#include "MapFixture.h"
#include "PngFixture.h"
#include "valdrune/test/ToolRunner.h"
#include "valdrune/tiled/TiledMap.h"

namespace vd::test {
namespace {

const std::string kTool = ASSETTOOL_BIN;

// The message ReadTiledMap raises for `file`, or "" when it reads it.
std::string ReadError(const std::filesystem::path& file, int64_t budget = tiled::kTiledMapBudget) {
  try {
    tiled::ReadTiledMap(file, budget);
    return "";
  } catch (const Exception& e) {
    return e.Message;
  }
}

// The same, run aside so that a read waiting on a FIFO shows as a failure: past a minute
// the FIFO is opened for writing (which releases the reader) and the wait reported.
std::string ReadErrorBesideFifo(const std::filesystem::path& file,
                                const std::filesystem::path& fifo) {
  auto result = std::async(std::launch::async, [&] { return ReadError(file); });
  if (result.wait_for(std::chrono::seconds(60)) == std::future_status::timeout) {
    ADD_FAILURE() << "the reader waits on the FIFO " << fifo;
    const int fd = ::open(fifo.c_str(), O_WRONLY);
    if (fd >= 0) ::close(fd);
  }
  return result.get();
}

std::string Map(const std::string& body, const std::string& tileset = "") {
  return "<?xml version=\"1.0\"?>\n<map width=\"2\" height=\"2\" tilewidth=\"16\" "
         "tileheight=\"16\">\n" +
         tileset + body + "</map>\n";
}

std::string Repeat(const std::string& s, size_t n) {
  std::string out;
  out.reserve(s.size() * n);
  for (size_t i = 0; i < n; ++i) out += s;
  return out;
}

class TiledHostileTest : public TToolTest {};

TEST_F(TiledHostileTest, GroupsNestedAnyDeepAreReadWithoutRecursion) {
  // 150,000 levels: a reader that recursed once a group overflowed its stack here.
  constexpr size_t kDepth = 150000;
  const std::string map =
      Map(Repeat("<group name=\"g\">", kDepth) +
          "<layer name=\"Deep\" width=\"2\" height=\"2\"><data encoding=\"csv\">1,0,0,1</data>"
          "</layer><objectgroup name=\"Spots\"><object id=\"1\" x=\"3\" y=\"4\"><point/></object>"
          "</objectgroup>" +
          Repeat("</group>", kDepth) + "<layer name=\"Top\" width=\"2\" height=\"2\"><data " +
          "encoding=\"csv\">0,0,0,0</data></layer>");
  WriteAll(dir / "deep.tmx", map);
  const tiled::TTiledMap m = tiled::ReadTiledMap(dir / "deep.tmx");
  ASSERT_EQ(m.Groups.size(), kDepth);
  EXPECT_EQ(m.Groups.back().Group, static_cast<int32_t>(kDepth) - 2);
  EXPECT_EQ(m.Groups[1].Group, 0);
  EXPECT_EQ(m.Layer("Deep").Group, static_cast<int32_t>(kDepth) - 1);
  EXPECT_EQ(m.Layer("Deep").Order, static_cast<int32_t>(kDepth));
  EXPECT_EQ(m.ObjectLayer("Spots").Objects.at(0).X, 3);
  EXPECT_EQ(m.Layer("Top").Group, -1);  // back at the top after the last </group>
  EXPECT_EQ(m.Layer("Top").Order, static_cast<int32_t>(kDepth) + 2);

  const TRun r = Run(kTool, {"map", Path("deep.tmx"), Path("deep.dxg")});
  EXPECT_EQ(r.status, 0) << r.err;
}

TEST_F(TiledHostileTest, AMapPastItsBudgetIsRefusedBeforeItIsAllocated) {
  // 40 layers of 4096 x 4096 cells, each a 64 KB zlib stream: 2.7 GB of cells in all.
  const std::vector<uint8_t> packed = Deflate(std::vector<uint8_t>(size_t{4} << 24, 0), false);
  const std::string layer =
      "<layer name=\"L\" width=\"4096\" height=\"4096\"><data "
      "encoding=\"base64\" compression=\"zlib\">" +
      Base64(packed) + "</data></layer>\n";
  WriteAll(dir / "big.tmx", Map(Repeat(layer, 40)));
  const std::string cells = Path("big.tmx") +
                            ":4: layer \"L\": 4096 x 4096 cells make the map's layers hold more "
                            "than a map may (16777216 cells)";
  EXPECT_EQ(ReadError(dir / "big.tmx"), cells);
  // The tool, which reads the map for its tilesets, fails with it too.
  const TRun r = Run(kTool, {"map", Path("big.tmx"), Path("big.dxg")});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, cells + "\n");
  EXPECT_FALSE(std::filesystem::exists(dir / "big.dxg"));

  // The memory budget counts cells, parsed XML, objects and properties alike.
  const std::string over = ": the map needs more memory than its budget of 1048576 bytes";
  const struct {
    const char* name;
    std::string map;
  } cases[] = {
      {"cells", Map("<layer name=\"L\" width=\"512\" height=\"512\"><data encoding=\"csv\">" +
                    Repeat("0,", 512 * 512 - 1) + "0</data></layer>")},
      {"elements", Map(Repeat("<a/>", 100000))},
      {"objects", Map("<objectgroup>" + Repeat("<object/>", 20000) + "</objectgroup>")},
      // Points take more than their text: the budget holds the text, not the points.
      {"points", Map("<objectgroup><object><polygon points=\"" + Repeat("0,0 ", 65536) +
                     "\"/></object></objectgroup>")},
      {"properties",
       Map("<properties>" + Repeat("<property name=\"p\"/>", 12000) + "</properties>")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteAll(dir / "budget.tmx", c.map);
    EXPECT_EQ(ReadError(dir / "budget.tmx", 1 << 20), Path("budget.tmx") + over);
    EXPECT_EQ(ReadError(dir / "budget.tmx"), "");  // within the default budget
  }
}

TEST_F(TiledHostileTest, FilesThatAreNotRegularFilesAreRefusedWithoutWaiting) {
  const std::filesystem::path fifo = dir / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // A sparse file just past the cap, which costs no disk.
  const std::filesystem::path huge = dir / "huge.tsx";
  WriteAll(huge, "");
  std::filesystem::resize_file(huge, tiled::kMaxTiledFileBytes + 1);

  const std::string f = Path("m.tmx");
  const auto tsx = [](const std::string& source) {
    return "<tileset firstgid=\"1\" source=\"" + source + "\"/>\n";
  };
  const struct {
    std::string source, message;
  } cases[] = {
      {"/dev/zero", "tileset file /dev/zero cannot be opened: not a regular file"},
      {"pipe", "tileset file " + fifo.string() + " cannot be opened: not a regular file"},
      {"", "the tileset's source=\"\" names no file"},
      {".", "tileset file " + (dir / ".").string() + " cannot be opened: not a regular file"},
      {"huge.tsx",
       "tileset file " + huge.string() + " cannot be opened: larger than 67108864 bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    WriteAll(f, Map("", tsx(c.source)));
    EXPECT_EQ(ReadErrorBesideFifo(f, fifo), f + ":3: " + c.message);
  }
  // The map itself.
  EXPECT_EQ(ReadErrorBesideFifo(fifo, fifo),
            "Cannot open file " + fifo.string() + ": not a regular file");
  EXPECT_EQ(ReadError(dir), "Cannot open file " + dir.string() + ": not a regular file");

  // The tool's other files: a tileset's picture, and a manifest's "file".
  WriteAll(f, Map("",
                  "<tileset firstgid=\"1\" name=\"T\" tilewidth=\"16\" tileheight=\"16\">"
                  "<image source=\"pipe\" width=\"32\" height=\"32\"/></tileset>\n"));
  const TRun picture = Run("timeout", {"60", kTool, "map", f, Path("m.dxg")});
  EXPECT_EQ(picture.status, 1);
  EXPECT_EQ(picture.err, "Cannot open file " + fifo.string() + ": not a regular file\n");
  WriteAll(dir / "m.json", R"({"kind": "images", "items": [{"name": "A", "file": "pipe"}]})");
  const TRun pack = Run("timeout", {"60", kTool, "pack", Path("m.dxg"), Path("m.json")});
  EXPECT_EQ(pack.status, 1);
  EXPECT_NE(pack.err.find("Cannot open file " + fifo.string() + ": not a regular file"),
            std::string::npos)
      << pack.err;
}

TEST_F(TiledHostileTest, TilesetSizesThatWouldOverflowAreRefusedOrComputedExactly) {
  const std::string f = Path("m.tmx");
  const auto tileset = [](const std::string& attrs, const std::string& image) {
    return "<tileset firstgid=\"1\" name=\"T\" " + attrs + "><image source=\"t.png\" " + image +
           "/></tileset>\n";
  };
  // Sums and products of the largest settings: no tiles, or refused where they would be
  // more than a tileset can number.
  const struct {
    std::string tileset, message;
    int32_t columns, tiles;
  } cases[] = {
      {tileset(R"(tilewidth="16" tileheight="16" margin="2147483647" spacing="2147483647")",
               R"(width="2147483647" height="2147483647")"),
       "", 0, 0},
      {tileset(R"(tilewidth="2147483647" tileheight="2147483647" spacing="2147483647")",
               R"(width="2147483647" height="2147483647")"),
       "", 1, 1},
      {tileset(R"(tilewidth="1" tileheight="1")", R"(width="2147483647" height="2147483647")"),
       f + ":3: tileset \"T\": its picture holds 4611686014132420609 tiles, more than a "
           "tileset may have (2147483647)",
       0, 0},
      {tileset(R"(tilewidth="1" tileheight="1" columns="2147483647")", R"(width="1" height="2")"),
       f + ":3: tileset \"T\": its picture holds 4294967294 tiles, more than a tileset may have "
           "(2147483647)",
       0, 0},
      {tileset(R"(tilewidth="1" tileheight="1" columns="2147483647" tilecount="2147483647")",
               R"(width="1" height="2")"),
       "", 2147483647, 2147483647},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tileset);
    WriteAll(f, Map("", c.tileset));
    EXPECT_EQ(ReadError(f), c.message);
    if (!c.message.empty()) continue;
    const tiled::TTiledMap m = tiled::ReadTiledMap(f);
    EXPECT_EQ(m.Tilesets.at(0).Columns, c.columns);
    EXPECT_EQ(m.Tilesets.at(0).TileCount, c.tiles);
  }
  // The tool cuts the picture to the tile grid: counts near the largest do not wrap.
  WritePngFile(dir / "t.png", Blank(4, 4, 0xFF102030));
  WriteAll(f, Map("", tileset(R"(tilewidth="2" tileheight="2" columns="2" tilecount="2147483647")",
                              R"(width="4" height="4")")));
  const TRun r = Run(kTool, {"map", f, Path("m.dxg")});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "tileset \"T\" (" + Path("t.png") +
                       "): the picture is 4x4, its 2147483647 tiles need 4x2147483648\n");
}

TEST_F(TiledHostileTest, TileIdsMustBeWholeNumbersOfThirtyTwoBits) {
  const std::string f = Path("m.tmx");
  const struct {
    std::string data, message;
  } cases[] = {
      {R"(<tile gid="1junk"/><tile/><tile/><tile/>)",
       "gid=\"1junk\" must be an integer from 0 to 4294967295"},
      {R"(<tile gid="4294967297"/><tile/><tile/><tile/>)",
       "gid=\"4294967297\" must be an integer from 0 to 4294967295"},
      {R"(<tile gid="-1"/><tile/><tile/><tile/>)",
       "gid=\"-1\" must be an integer from 0 to 4294967295"},
  };
  for (const auto& c : cases) {
    WriteAll(f, Map("<layer name=\"L\" width=\"2\" height=\"2\">\n<data>" + c.data +
                    "</data></layer>\n"));
    EXPECT_EQ(ReadError(f), f + ":4: " + c.message);
  }
  // The largest id and a missing one (an empty cell) read as they are.
  WriteAll(f, Map("<layer name=\"L\" width=\"2\" height=\"2\"><data><tile gid=\"4294967295\"/>"
                  "<tile/><tile gid=\"0\"/><tile gid=\"7\"/></data></layer>\n"));
  EXPECT_EQ(tiled::ReadTiledMap(f).Layer("L").Gids, (std::vector<uint32_t>{4294967295u, 0, 0, 7}));
}

TEST_F(TiledHostileTest, TextThatIsNotUtf8OrHoldsANulIsRefusedAtItsLine) {
  const std::string f = Path("m.tmx");
  const std::string good =
      Map("<layer name=\"L\" width=\"2\" height=\"2\">\n<data encoding=\"csv\">"
          "1,2,3,4</data></layer>\n");
  const struct {
    std::string from, to, message;
  } cases[] = {
      {"name=\"L\"", "name=\"L\xE9\"", ":3: the text is not UTF-8"},          // Latin-1, not UTF-8
      {"name=\"L\"", "name=\"L\xED\xA0\x80\"", ":3: the text is not UTF-8"},  // a surrogate
      {"1,2,3,4", std::string("1,2\0,3,4", 8), ":4: the text holds a NUL character"},
  };
  for (const auto& c : cases) {
    std::string map = good;
    map.replace(map.find(c.from), c.from.size(), c.to);
    WriteAll(f, map);
    EXPECT_EQ(ReadError(f), f + c.message);
  }
  WriteAll(f, good);
  EXPECT_EQ(ReadError(f), "");
}

}  // namespace
}  // namespace vd::test
