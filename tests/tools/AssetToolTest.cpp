// The asset tool as its users run it: listings, extraction, packing, dumps, and the exit
// status and messages of every failure.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "PngFixture.h"
#include "valdrune/dx/Display.h"
#include "valdrune/images/Bitmap.h"
#include "valdrune/images/DIB.h"
#include "valdrune/images/DXDraws.h"
#include "valdrune/images/PictureArchive.h"
#include "valdrune/test/PictureFixtures.h"
#include "valdrune/test/ToolRunner.h"

namespace vd::test {
namespace {

using TJson = nlohmann::ordered_json;
using Bytes = std::vector<uint8_t>;

// Runs the asset tool as a separate process on archives made in memory, and checks its text, its
// files and its exit status. The helpers at the top build pictures and lists, the fixture saves
// them to the test's folder, and the tests pass the path to the tool. Some results are compared
// with what the library makes of the same list, others with fixed text or bytes. FillRichList and
// the tests share item numbers, so the order of that list matters. Status 0 stands for success, 1
// for a failed job and 2 for a wrong command line.
const std::string kTool = ASSETTOOL_BIN;

using test::DotPicture;

// A step to the right adds 1, 3 and 5 to the three low bytes and a step down adds 7 and 1 to the
// upper two, so neighbouring pixels are given different values. Pixel (2, 1) gets 2 * 0x010305 +
// 0x070100 = 0x09070A.
std::unique_ptr<TDIB> Gradient(int32_t w, int32_t h, int32_t bits) {
  auto dib = std::make_unique<TDIB>();
  dib->SetSize(w, h, bits);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      dib->SetPixels(x, y, static_cast<uint32_t>(x * 0x010305 + y * 0x070100));
  return dib;
}

// An 8-bit run-length picture, 6 x 2: kept compressed as read.
std::unique_ptr<TDIB> RunLengthPicture() {
  Bytes b;
  auto u32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  // Pairs of a count and a palette index, with 0, 0 ending a row and 0, 1 ending the picture. Six
  // pixels of index 1 fill the first row; three of index 2 and three of index 0 fill the second. A
  // positive height stores rows from the bottom up, so the first row here is the lower one.
  const Bytes runs = {6, 1, 0, 0, 3, 2, 3, 0, 0, 1};
  // The 40-byte information header: 6 x 2 pixels, one plane, 8 bits, compression 1 for run
  // lengths, 10 bytes of data and 3 palette colours. That last count must match the entries
  // written next, because the runs are expected right behind them.
  u32(40), u32(6), u32(2), b.insert(b.end(), {1, 0, 8, 0}), u32(1),
      u32(static_cast<uint32_t>(runs.size())), u32(0), u32(0), u32(3), u32(0);
  u32(0x000000FF), u32(0x0000FF00), u32(0x00FF0000);
  b.insert(b.end(), runs.begin(), runs.end());
  auto dib = std::make_unique<TDIB>();
  TMemoryStream s(b);
  dib->ReadStoredForm(s);
  return dib;
}

// A null graphic leaves the item without a picture, which is not the same as holding an empty
// TDIB; items 7 and 8 of the rich list cover the two cases. With a pattern size of 0 x 0 the whole
// picture is one pattern, as the listing of Dot shows.
void AddItem(TPictureCollection& list, const std::string& name, std::unique_ptr<TGraphic> g,
             int32_t pw = 0, int32_t ph = 0) {
  TPictureCollectionItem* item = list.Add();
  item->SetName(name);
  if (g) item->Picture()->SetGraphic(std::move(g));
  item->PatternWidth = pw;
  item->PatternHeight = ph;
}

// Items of every picture kind and setting, with names that no file may be called.
void FillRichList(TPictureCollection& list) {
  // Tests look items up by number (1, 3, 4, 6 to 9 and 15), and the totals of 18 items and 16
  // files follow from this list. New items belong at the end, and those totals change with them.
  AddItem(list, "Dot", DotPicture());
  AddItem(list, "Tiles4", Gradient(20, 9, 4), 5, 3);
  AddItem(list, "Runs", RunLengthPicture(), 2, 2);
  AddItem(list, "Hi565", Gradient(7, 7, 16), 3, 3);
  AddItem(list, "True24", Gradient(9, 4, 24));
  AddItem(list, "True32", Gradient(3, 5, 32), 1, 1);
  auto bitmap = std::make_unique<TBitmap>();
  bitmap->DIB() = *Gradient(4, 4, 8);
  AddItem(list, "Bitmap", std::move(bitmap));
  AddItem(list, "NoPicture", nullptr);
  AddItem(list, "Empty", std::make_unique<TDIB>(), 4, 4);
  AddItem(list, "../../escape", DotPicture());
  AddItem(list, "/etc/passwd", DotPicture());
  AddItem(list, "..", DotPicture());
  AddItem(list, "a\\b\nc\x01:*?", DotPicture());
  AddItem(list, "Dot", DotPicture());  // the same name twice
  AddItem(list, "dot", DotPicture());  // and once more in another case
  // Windows-1252 letters, and the bytes the code page leaves undefined.
  AddItem(list,
          "\xC9p\xE9"
          "e \x80\x81\x8D\x8F\x90\x9D",
          DotPicture());
  AddItem(list, std::string(300, 'L'), DotPicture());
  AddItem(list, "", DotPicture());
  TPictureCollectionItem* item = list.Items(3);
  item->SkipWidth = 1;
  item->SkipHeight = -2;
  item->SystemMemory = true;
  item->Transparent = false;
  item->SetTransparentColor(0x00FE00FF);
  // With the top bit set the value is negative as a signed 32-bit number, which is why the JSON
  // test compares it as unsigned: 0x8000000F has to be listed as 2147483663.
  list.Items(4)->SetTransparentColor(static_cast<TColor>(0x8000000Fu));
}

// A name as listings and manifests give it: UTF-8, the bytes the code page leaves
// undefined as the control characters of the same number.
std::string ListedName(const std::string& name) {
  std::string out;
  for (char c : name) {
    const auto b = static_cast<unsigned char>(c);
    // In UTF-8 the code points U+0080 to U+00BF are 0xC2 followed by the same byte, so 0x81
    // becomes C2 81. The other bytes go through the library's conversion one at a time: 0x80
    // becomes the euro sign, E2 82 AC.
    if (b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D)
      out += {static_cast<char>(0xC2), c};
    else
      out += Cp1252ToUtf8(std::string_view(&c, 1));
  }
  return out;
}

class AssetToolTest : public TToolTest {
 protected:
  std::string SaveArchive(const TPictureCollection& list, const std::string& name,
                          const std::string& resource = "EXAMPLE") {
    SavePictureArchiveToFile(Path(name), list, resource);
    return Path(name);
  }
  // One 2 x 1 picture under the resource name EXAMPLE. The test of read failures patches this file
  // by byte offset, so another resource name or item name would move the bytes it aims at.
  std::string WorkedExample() {
    TPictureCollection list;
    AddItem(list, "Dot", DotPicture());
    return SaveArchive(list, "example.dxg");
  }
  std::string RichArchive() {
    TPictureCollection list;
    FillRichList(list);
    return SaveArchive(list, "rich.dxg", "Rich Archive");
  }
};

TEST_F(AssetToolTest, ListPrintsOneLinePerItem) {
  const TRun r = Run(kTool, {"list", WorkedExample()});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "0 name=\"Dot\" picture=TDIB 2x1 1-bit pattern=0x0 skip=0x0 size=2x1 patterns=1 "
            "systemMemory=no transparent=yes transparentColor=clBlack\n");
  EXPECT_EQ(r.err, "");

  const TRun rich = Run(kTool, {"list", RichArchive()});
  ASSERT_EQ(rich.status, 0) << rich.err;
  // The count holds even though one name has a line break in it, because names are written with
  // JSON escapes.
  EXPECT_EQ(std::count(rich.out.begin(), rich.out.end(), '\n'), 18);
  // The 3 x 3 cells step 3 + 1 = 4 pixels to the right and 3 - 2 = 1 pixel down. In 7 x 7 pixels
  // they fit at x 0 and 4 and at y 0 to 4, which gives 2 * 5 = 10 patterns.
  EXPECT_NE(
      rich.out.find("3 name=\"Hi565\" picture=TDIB 7x7 16-bit pattern=3x3 skip=1x-2 size=3x3 "
                    "patterns=10 systemMemory=yes transparent=no transparentColor=$00FE00FF\n"),
      std::string::npos)
      << rich.out;
  EXPECT_NE(rich.out.find("7 name=\"NoPicture\" picture=none "), std::string::npos);
  EXPECT_NE(rich.out.find("name=\"a\\\\b\\nc\\u0001:*?\""), std::string::npos) << rich.out;
}

TEST_F(AssetToolTest, JsonListingHasEverySettingAndTheInitialisedPatternCount) {
  const std::string file = RichArchive();
  const TRun r = Run(kTool, {"list", "--json", file});
  ASSERT_EQ(r.status, 0) << r.err;
  const TJson listing = TJson::parse(r.out);
  EXPECT_EQ(listing.at("kind").get<std::string>(), "images");
  const auto& items = listing.at("items");

  // What the engine makes of the same archive on the headless display.
  TDXDraw display(nullptr);
  display.Initialize();
  TPictureCollection list;
  list.Initialize(&display);
  list.LoadFromFile(file);
  ASSERT_EQ(items.size(), static_cast<size_t>(list.Count()));
  for (int32_t i = 0; i < list.Count(); ++i) {
    const TPictureCollectionItem& item = *list.Items(i);
    const TJson& o = items[static_cast<size_t>(i)];
    // A missing key makes at throw, so a setting left out of the listing fails the test instead of
    // reading as 0.
    auto num = [&](const char* key) { return o.at(key).get<int64_t>(); };
    EXPECT_EQ(num("index"), i);
    EXPECT_EQ(o.at("name").get<std::string>(), ListedName(item.Name()));
    EXPECT_EQ(num("patternWidth"), item.PatternWidth);
    EXPECT_EQ(num("patternHeight"), item.PatternHeight);
    EXPECT_EQ(num("skipWidth"), item.SkipWidth);
    EXPECT_EQ(num("skipHeight"), item.SkipHeight);
    EXPECT_EQ(o.at("systemMemory").get<bool>(), item.SystemMemory);
    EXPECT_EQ(o.at("transparent").get<bool>(), item.Transparent);
    EXPECT_EQ(num("transparentColor"), static_cast<uint32_t>(item.TransparentColor()));
    EXPECT_EQ(num("pictureWidth"), item.Picture()->Width());
    EXPECT_EQ(num("pictureHeight"), item.Picture()->Height());
    EXPECT_EQ(num("width"), item.Width());
    EXPECT_EQ(num("height"), item.Height());
    EXPECT_EQ(num("patternCount"), item.PatternCount()) << i;
  }
  // Spot checks of what the engine computed.
  EXPECT_EQ(items[1].at("patternCount").get<int64_t>(), 12);  // 20 x 9 in 5 x 3 cells
  EXPECT_EQ(items[3].at("bitCount").get<int64_t>(), 16);
  EXPECT_EQ(items[4].at("transparentColor").get<int64_t>(), 0x8000000F);
  EXPECT_EQ(items[6].at("pictureClass").get<std::string>(), "TBitmap");
  EXPECT_TRUE(items[7].at("pictureClass").is_null());
  EXPECT_TRUE(items[7].at("bitCount").is_null());
  EXPECT_EQ(items[8].at("patternCount").get<int64_t>(), 0);
}

TEST_F(AssetToolTest, ExtractThenPackReproducesTheArchive) {
  for (const std::string& file : {WorkedExample(), RichArchive()}) {
    const std::string out = Path("extracted");
    std::filesystem::remove_all(out);
    TRun r = Run(kTool, {"extract", file, out});
    ASSERT_EQ(r.status, 0) << r.err;
    std::filesystem::remove(Path("repacked.dxg"));
    PlantLink("repacked.dxg");
    r = Run(kTool, {"pack", Path("repacked.dxg"), out + "/manifest.json"});
    ASSERT_EQ(r.status, 0) << r.err;
    ExpectLinkReplaced("repacked.dxg");
    EXPECT_EQ(ReadBytes(Path("repacked.dxg")), ReadBytes(file)) << file;
  }
}

TEST_F(AssetToolTest, ExtractedFilesStayInsideTheFolderWithUniqueNames) {
  // Two levels deep, so a file written to ../../escape from there would land directly in dir,
  // where the walk below finds it. The tool has to create both folders itself.
  const std::string out = Path("deep/er");
  const TRun r = Run(kTool, {"extract", RichArchive(), out});
  ASSERT_EQ(r.status, 0) << r.err;
  // Nothing was written anywhere but the folder.
  std::set<std::string> written;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
    if (!e.is_regular_file() || e.path().filename() == "rich.dxg") continue;
    const auto rel = std::filesystem::relative(e.path(), out);
    // An empty parent path means that the file lies directly in the folder; dir/escape would give
    // ../.. here.
    EXPECT_EQ(rel.parent_path(), "") << e.path();
    written.insert(e.path().filename().string());
  }
  const TJson manifest = TJson::parse(ReadAll(out + "/manifest.json"));
  EXPECT_EQ(manifest.at("resourceName").get<std::string>(), "RICH ARCHIVE");
  std::set<std::string> named = {"manifest.json"};
  size_t files = 0;
  for (const TJson& item : manifest.at("items")) {
    const TJson* f = &item.at("file");
    if (f->is_null()) continue;
    ++files;
    const std::string& name = f->get<std::string>();
    EXPECT_EQ(
        name.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-."),
        std::string::npos)
        << name;
    // The character set above lets dots through, so this rules out hidden files and the names .
    // and .. as well.
    EXPECT_NE(name[0], '.');
    named.insert(name);
  }
  EXPECT_EQ(files, 16u);  // every item with pixels: no picture and the empty one have none
  EXPECT_EQ(named.size(), files + 1) << "file names are unique";
  EXPECT_EQ(named, written);
  // The names themselves are kept whole in the manifest.
  EXPECT_EQ(manifest.at("items")[9].at("name").get<std::string>(), "../../escape");
  EXPECT_EQ(manifest.at("items")[15].at("name").get<std::string>(),
            "\u00C9p\u00E9e \u20AC\u0081\u008D\u008F\u0090\u009D");
}

TEST_F(AssetToolTest, ExtractionNeverWritesThroughALinkInTheFolder) {
  const std::string file = WorkedExample();
  WriteAll(dir / "outside.txt", "keep me");
  const struct {
    const char* option;
    const char* written;  // the item's file
    const char* magic;    // how it starts
  } cases[] = {{nullptr, "000_Dot.bmp", "BM"},
               {"--decoded", "000_Dot.bmp", "BM"},
               {"--png", "000_Dot.png", "\x89PNG"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.option ? c.option : "stored");
    const auto out = dir / "out";
    std::filesystem::remove_all(out);
    std::filesystem::create_directories(out);
    // The target is relative to the folder holding the link, so it is the file in dir. Links are
    // laid under both picture names whatever the option. A run replaces two of the three with
    // files and leaves the third, which makes the three entries counted at the end.
    for (const char* name : {"000_Dot.bmp", "000_Dot.png", "manifest.json"})
      std::filesystem::create_symlink("../outside.txt", out / name);
    const TRun r = c.option ? Run(kTool, {"extract", c.option, file, out.string()})
                            : Run(kTool, {"extract", file, out.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadAll(dir / "outside.txt"), "keep me");
    for (const char* name : {c.written, "manifest.json"}) {
      // is_regular_file follows links and would accept the old link too; this check is what shows
      // that the name was replaced.
      EXPECT_FALSE(std::filesystem::is_symlink(out / name)) << name;
      EXPECT_TRUE(std::filesystem::is_regular_file(out / name)) << name;
    }
    EXPECT_TRUE(ReadAll(out / c.written).starts_with(c.magic));
    EXPECT_TRUE(ReadAll(out / "manifest.json").starts_with("{\n  \"kind\": \"images\""));
    // Nothing else was left behind (no temporary files).
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(out),
                            std::filesystem::directory_iterator()),
              3);
  }
}

TEST_F(AssetToolTest, ExtractedPicturesAreStandardBmpFiles) {
  TPictureCollection list;
  FillRichList(list);
  const std::string file = SaveArchive(list, "rich.dxg");
  ASSERT_EQ(Run(kTool, {"extract", file, Path("stored")}).status, 0);
  ASSERT_EQ(Run(kTool, {"extract", "--decoded", file, Path("decoded")}).status, 0);
  const TJson stored = TJson::parse(ReadAll(Path("stored/manifest.json")));
  const TJson decoded = TJson::parse(ReadAll(Path("decoded/manifest.json")));
  for (int32_t i = 0; i < list.Count(); ++i) {
    const TGraphic* original = list.Items(i)->Picture()->Graphic();
    const TJson* f = &stored.at("items")[static_cast<size_t>(i)].at("file");
    // Skips NoPicture and Empty. It has to come before the casts below, because NoPicture has a
    // null graphic.
    if (f->is_null()) continue;
    const std::string name = f->get<std::string>();
    const Bytes bmp = ReadBytes(Path("stored/" + name));
    // The stored form behind a 14-byte file header.
    TMemoryStream storedForm;
    // The two branches meet as a pointer to TGraphic, hence the outer cast back to TDIB. A graphic
    // that is not a TDIB is taken for a TBitmap, which holds for the rich list; a new picture kind
    // there would need a branch here.
    static_cast<const TDIB*>(dynamic_cast<const TDIB*>(original)
                                 ? original
                                 : &static_cast<const TBitmap*>(original)->DIB())
        ->WriteStoredForm(storedForm);
    ASSERT_EQ(bmp.size(), 14 + storedForm.Bytes().size()) << name;
    EXPECT_EQ(Bytes(bmp.begin() + 14, bmp.end()), storedForm.Bytes()) << name;
    EXPECT_EQ(bmp[0], 'B');
    EXPECT_EQ(bmp[1], 'M');
    EXPECT_EQ(bmp[2] | (bmp[3] << 8) | (bmp[4] << 16), static_cast<int>(bmp.size()));

    // Decoded: 24 bits, and the picture's own colours.
    const Bytes plain = ReadBytes(Path("decoded/" + name));
    ASSERT_GT(plain.size(), 54u);
    // The bit count sits 14 bytes into the information header, so at 14 + 14 = 28 in the file; 24
    // fits in its low byte.
    EXPECT_EQ(plain[28], 24) << name;
    TBitmap read;
    TMemoryStream s;
    const uint32_t n = static_cast<uint32_t>(plain.size());
    // ReadData takes the file behind a four-byte length, low byte first, so that prefix is built
    // here: 310 bytes would give 36 01 00 00.
    const uint8_t len[4] = {static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8),
                            static_cast<uint8_t>(n >> 16), static_cast<uint8_t>(n >> 24)};
    s.WriteBuffer(len, 4);
    s.WriteBuffer(plain.data(), n);
    s.SetPosition(0);
    read.ReadData(s);
    const TRect whole{0, 0, original->Width(), original->Height()};
    ASSERT_EQ(read.Width(), whole.Right);
    ASSERT_EQ(read.Height(), whole.Bottom);
    std::vector<uint32_t> want(static_cast<size_t>(whole.Right * whole.Bottom)), got(want.size());
    original->ReadPixels(whole, want.data());
    read.ReadPixels(whole, got.data());
    EXPECT_EQ(got, want) << name;
    EXPECT_EQ(decoded.at("items")[static_cast<size_t>(i)].at("file").get<std::string>(), name);
  }
}

TEST_F(AssetToolTest, PackTakesAHandWrittenManifest) {
  ASSERT_EQ(Run(kTool, {"extract", WorkedExample(), Path("x")}).status, 0);
  WriteAll(Path("x/hand.json"),
           R"({"kind": "images", "items": [
                 {"name": "Star", "file": "000_Dot.bmp", "transparentColor": "clfuchsia",
                  "patternWidth": 1},
                 {"name": "Blank", "pictureClass": null},
                 {"pictureClass": "TDIB"}]})");
  const TRun r = Run(kTool, {"pack", Path("hand.dxg"), Path("x/hand.json")});
  ASSERT_EQ(r.status, 0) << r.err;
  TPictureCollection list;
  list.LoadFromFile(Path("hand.dxg"));
  ASSERT_EQ(list.Count(), 3);
  EXPECT_EQ(list.Items(0)->Name(), "Star");
  // The manifest says clfuchsia, so colour names are matched without regard to case. Transparent
  // is not mentioned there and comes out as true.
  EXPECT_EQ(list.Items(0)->TransparentColor(), 0x00FF00FF);
  EXPECT_EQ(list.Items(0)->PatternWidth, 1);
  EXPECT_TRUE(list.Items(0)->Transparent);
  EXPECT_EQ(list.Items(0)->Picture()->Width(), 2);
  EXPECT_EQ(list.Items(1)->Picture()->Graphic(), nullptr);
  ASSERT_NE(list.Items(2)->Picture()->Graphic(), nullptr);
  EXPECT_TRUE(list.Items(2)->Picture()->Graphic()->Empty());
  // The resource name defaults to the archive's own name.
  const Bytes bytes = ReadBytes(Path("hand.dxg"));
  // The name follows three bytes of header, in upper case and ended by a zero: hand.dxg gives HAND
  // in bytes 3 to 6 and the zero in byte 7.
  EXPECT_EQ(std::string(bytes.begin() + 3, bytes.begin() + 7), "HAND");
  EXPECT_EQ(bytes[7], 0);
}

TEST_F(AssetToolTest, DumpShowsTheComponentStream) {
  const TRun r = Run(kTool, {"dump", WorkedExample()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(
      r.out.starts_with("object TPictureCollectionComponent\n"
                        "  List = <\n"
                        "    item\n"
                        "      Name = 'Dot'\n"
                        "      PatternHeight = 0\n"
                        "      PatternWidth = 0\n"))
      << r.out;
  EXPECT_TRUE(
      r.out.ends_with("      Transparent = True\n      TransparentColor = clBlack\n"
                      "    end>\nend\n"))
      << r.out;
}

TEST_F(AssetToolTest, ReadFailuresExitWithTheReadersMessage) {
  Bytes bad = ReadBytes(WorkedExample());
  bad[121] = 0x29;  // the information header's size
  std::ofstream(Path("bad.dxg"), std::ios::binary)
      .write(reinterpret_cast<const char*>(bad.data()), static_cast<std::streamsize>(bad.size()));
  Bytes wave = ReadBytes(WorkedExample());
  wave[22] = 'X';  // another root class
  std::ofstream(Path("other.dxg"), std::ios::binary)
      .write(reinterpret_cast<const char*>(wave.data()), static_cast<std::streamsize>(wave.size()));
  WriteAll(Path("short.dxg"), "\xFF\x0A");
  WriteAll(Path("text.txt"), "hello");

  struct Case {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"list", Path("bad.dxg")},
       "Error reading TPictureCollectionComponent.List: Error reading "
       "TPictureCollectionItem.Picture.Data: DIB is invalid\n"},
      {{"extract", Path("bad.dxg"), Path("o")},
       "Error reading TPictureCollectionComponent.List: Error reading "
       "TPictureCollectionItem.Picture.Data: DIB is invalid\n"},
      {{"list", Path("missing.dxg")},
       "Cannot open file " + Path("missing.dxg") + ": No such file or directory\n"},
      {{"list", Path("")}, "Cannot open file " + Path("") + ": Is a directory\n"},
      {{"extract", WorkedExample(), Path("text.txt")},
       "Cannot create folder " + Path("text.txt") + ": Not a directory\n"},
      {{"list", Path("short.dxg")}, "Stream read error\n"},
      {{"list", "--json", Path("text.txt")}, "Invalid stream format\n"},
      {{"dump", Path("text.txt")}, "Invalid stream format\n"},
      {{"list", Path("other.dxg")},
       Path("other.dxg") +
           " is not an archive this tool knows (root class XPictureCollectionComponent)\n"},
  };
  for (const Case& c : cases) {
    TRun r;
    if (c.args.size() == 2)
      r = Run(kTool, {c.args[0], c.args[1]});
    else
      r = Run(kTool, {c.args[0], c.args[1], c.args[2]});
    EXPECT_EQ(r.status, 1) << c.args[0] << " " << c.args[1];
    EXPECT_EQ(r.err, c.message);
    EXPECT_EQ(r.out, "");
  }
}

TEST_F(AssetToolTest, PackFailuresNameTheManifestAndWriteNothing) {
  ASSERT_EQ(Run(kTool, {"extract", WorkedExample(), Path("x")}).status, 0);
  const std::string m = Path("x/m.json");
  struct Case {
    std::string manifest;
    std::string message;
  } cases[] = {
      {"{\"kind\": \"images\",\n \"items\": [}",
       m + ": line 2: syntax error while parsing value - unexpected '}'; expected '[', '{', or "
           "a literal\n"},
      {"{\"kind\": \"images\",\n \"items\": [{\"name\": \"a\",\n \"name\": \"b\"}]}",
       m + ": items[0]: member \"name\" given twice\n"},
      {"{\"items\": []}", m + ": the manifest has no \"kind\"\n"},
      {"{\"kind\": \"maps\", \"items\": []}", m + ": no archive kind is called \"maps\"\n"},
      {"{\"kind\": \"images\", \"items\": [{\"nmae\": \"x\"}]}",
       m + ": items[0]: unknown setting \"nmae\"\n"},
      {"{\"kind\": \"images\", \"items\": [{\"skipWidth\": 1.5}]}",
       m + ": items[0].skipWidth must be an integer from -2147483648 to 2147483647\n"},
      {"{\"kind\": \"images\", \"items\": [{\"transparentColor\": \"clPink\"}]}",
       m + ": items[0].transparentColor: no colour is called clPink\n"},
      {"{\"kind\": \"images\", \"items\": [{\"name\": \"\\u4e00\"}]}",
       m + ": items[0].name holds a character the archive's code page lacks\n"},
      {"{\"kind\": \"images\", \"items\": [{\"pictureClass\": \"TPNG\"}]}",
       m + ": items[0]: picture class TPNG is not known\n"},
      {"{\"kind\": \"images\", \"items\": [{\"file\": \"none.bmp\"}]}",
       "Cannot open file " + Path("x/none.bmp") + ": No such file or directory\n"},
      {"{\"kind\": \"images\", \"items\": [{\"file\": \"m.json\"}]}",
       Path("x/m.json") + ": Bitmap image is not valid\n"},
      // Cut at the NUL, the name would be that of the extracted picture.
      {"{\"kind\": \"images\", \"items\": [{\"file\": \"000_Dot.bmp\\u0000.png\"}]}",
       m + ": items[0].file must be a file name without NUL characters\n"},
      {"{\"kind\": \"sounds\", \"items\": [{\"file\": \"a.wav\\u0000\"}]}",
       m + ": items[0].file must be a file name without NUL characters\n"},
  };
  for (const Case& c : cases) {
    WriteAll(m, c.manifest);
    const TRun r = Run(kTool, {"pack", Path("out.dxg"), m});
    EXPECT_EQ(r.status, 1) << c.manifest;
    EXPECT_EQ(r.err, c.message);
    EXPECT_FALSE(std::filesystem::exists(Path("out.dxg"))) << c.manifest;
  }
}

TEST_F(AssetToolTest, UsageErrorsExitWithTwo) {
  const std::string file = WorkedExample();
  // Even help and a surplus word count as wrong usage. An option belongs to certain commands: list
  // refuses --decoded and dump refuses --json.
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"help"},
      {"list"},
      {"list", file, file},
      {"list", "--decoded", file},
      {"extract", file},
      {"pack", file},
      {"dump", "--json", file},
  };
  for (const auto& args : cases) {
    std::string cmd;
    TRun r;
    switch (args.size()) {
      case 0:
        r = Run(kTool, {});
        break;
      case 1:
        r = Run(kTool, {args[0]});
        break;
      case 2:
        r = Run(kTool, {args[0], args[1]});
        break;
      default:
        r = Run(kTool, {args[0], args[1], args[2]});
        break;
    }
    EXPECT_EQ(r.status, 2) << (args.empty() ? "" : args[0]);
    EXPECT_TRUE(r.err.starts_with("usage: assettool list [--json] FILE\n")) << r.err;
    EXPECT_NE(r.err.find("assettool pack FILE MANIFEST\n"), std::string::npos);
    EXPECT_EQ(r.out, "");
  }
}

}  // namespace
}  // namespace vd::test

namespace vd::test {

// An 8-bit run-length picture of w x h whose data is only "end of picture": a few bytes
// claiming w x h pixels.
std::unique_ptr<TDIB> BlankRunLengthPicture(int32_t w, int32_t h) {
  Bytes form = InfoHeader(w, h, 8, 1, 2, 1);
  Append(form, Palette4(1));
  Append(form, {0, 1});
  TMemoryStream s(form);
  auto dib = std::make_unique<TDIB>();
  dib->ReadStoredForm(s);
  return dib;
}

// Archives of a few kilobytes that claim gigabytes: `count` blank pictures of w x h cut
// into patterns of pw x ph.
std::string BlankArchive(const std::string& path, int count, int32_t w, int32_t h, int32_t pw = 0,
                         int32_t ph = 0) {
  TPictureCollection list;
  for (int i = 0; i < count; ++i)
    AddItem(list, "Blank" + std::to_string(i), BlankRunLengthPicture(w, h), pw, ph);
  SavePictureArchiveToFile(path, list, "BLANK");
  return path;
}

// The whole command works to one budget: each of these eight 8192 x 8192 pictures fits
// alone (64 MiB of rows, a 192 MiB file when decoded), not all of them together. Its
// contact sheet is refused from the layout alone, before a picture is decoded. Each
// refusal names the file and, where there is one, the item.
TEST_F(AssetToolTest, OneBudgetHoldsAWholeCommand) {
  const std::string file = BlankArchive(Path("eight.dxg"), 8, 8192, 8192);
  ASSERT_LT(std::filesystem::file_size(file), 10000u);
  TRun r = Run(kTool, {"extract", "--decoded", file, Path("out")});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, file + ": item 2: Out of memory\n");
  EXPECT_TRUE(std::filesystem::exists(Path("out/000_Blank0.bmp")));
  EXPECT_TRUE(std::filesystem::exists(Path("out/001_Blank1.bmp")));
  EXPECT_FALSE(std::filesystem::exists(Path("out/002_Blank2.bmp")));

  r = Run(kTool, {"preview", file, Path("sheet.png")});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.rfind(file + ": Out of memory (a contact sheet of 4096 x ", 0), 0) << r.err;
  EXPECT_FALSE(std::filesystem::exists(Path("sheet.png")));

  // Listing builds the patterns as a list on a 16-bit display does, to the list's budget:
  // the third item's rows and surfaces do not fit beside the first two.
  r = Run(kTool, {"list", file});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, file + ": item 2: Out of memory\n");
}

// Layouts whose figures pass 32 bits: two 1 x 2^26 pictures of 1 x 1 patterns (134 million
// cells), and a row of patterns 2^31 - 1 pixels apart. The first is refused at once; the
// second lays out, drawing its one whole pattern.
TEST_F(AssetToolTest, PreviewLaysOutInSixtyFourBits) {
  const std::string tall = BlankArchive(Path("tall.dxg"), 2, 1, 1 << 26, 1, 1);
  TRun r = Run(kTool, {"preview", tall, Path("tall.png")});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find(tall + ": Out of memory"), std::string::npos) << r.err;

  TPictureCollection list;
  AddItem(list, "Far", Gradient(4, 4, 24), 2, 0);
  list.Items(0)->SkipWidth = INT32_MAX - 1;  // pattern size plus skip: 2^31
  list.Items(0)->Transparent = false;
  const std::string far = SaveArchive(list, "far.dxg");
  r = Run(kTool, {"preview", far, Path("far.png")});
  ASSERT_EQ(r.status, 0) << r.err;
  const TJson listing = TJson::parse(Run(kTool, {"list", "--json", far}).out);
  EXPECT_EQ(listing["items"][0]["patternCount"], 1);
  // The pattern is the picture's left half, each pixel drawn 4 x 4.
  const auto count = [&](uint32_t rgb) {
    int64_t n = 0;
    for (uint32_t p : ReadPngFile(Path("far.png")).Pixels) n += p == (0xFF000000u | rgb);
    return n;
  };
  EXPECT_EQ(count(1 * 0x010305 + 3 * 0x070100), 16);  // (1, 3)
  EXPECT_EQ(count(3 * 0x010305), 0);                  // (3, 0)
}

// A few bytes of run-length data claiming 16384 x 16384 pixels per item: decoding them for
// the extracted files is held to an image list's budget instead of allocating gigabytes.
TEST_F(AssetToolTest, DecodingHugeClaimedPicturesIsOutOfMemory) {
  // At three bytes a pixel, one such picture would need 16384 * 16384 * 3 = 805,306,368 bytes once
  // decoded.
  const std::string file = std::string(VALDRUNE_SOURCE_DIR) +
                           "/tests/regressions/image-archive-three-blank-16384-pictures.dxg";
  for (const char* option : {"--decoded", "--png"}) {
    // Adding 2 skips the dashes, so the folders are called decoded and png.
    const TRun r = Run(kTool, {"extract", option, file, Path(option + 2)});
    EXPECT_EQ(r.status, 1) << option;
    EXPECT_NE(r.err.find("Out of memory"), std::string::npos) << r.err;
  }
  // Kept in their stored form they are small and extract as they are.
  EXPECT_EQ(Run(kTool, {"extract", file, Path("stored")}).status, 0);
}

}  // namespace vd::test
