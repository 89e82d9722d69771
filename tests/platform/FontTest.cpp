#include "valdrune/text/Font.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

namespace vd {
namespace {

namespace fs = std::filesystem;

const std::string kDejaVu = "/usr/share/fonts/truetype/dejavu/";

// A new empty folder, removed with what it holds at the end of the test.
class TTempDir {
 public:
  TTempDir() {
    std::string name = (fs::temp_directory_path() / "fonttest.XXXXXX").string();
    if (mkdtemp(name.data())) path_ = name;
  }
  ~TTempDir() {
    std::error_code e;
    if (!path_.empty()) fs::remove_all(path_, e);
  }
  TTempDir(const TTempDir&) = delete;
  TTempDir& operator=(const TTempDir&) = delete;
  const fs::path& Path() const { return path_; }

 private:
  fs::path path_;
};

// Each test starts and ends with the program's own folder setting.
class FontFolderTest : public ::testing::Test {
 protected:
  void SetUp() override { saved_ = CarriedFontFolder(); }
  void TearDown() override { SetCarriedFontFolder(saved_); }
  std::string saved_;
};

TEST_F(FontFolderTest, CarriedFacesComeBeforeTheSystemsByTheirFileName) {
  TTempDir dir;
  // A bold file under the regular name tells the carried face from fontconfig's answer.
  fs::copy_file(kDejaVu + "DejaVuSans-Bold.ttf", dir.Path() / "ms-sans-serif.ttf");
  SetCarriedFontFolder(dir.Path().string() + "/");
  const std::string carried = (dir.Path() / "ms-sans-serif.ttf").string();
  EXPECT_EQ(CarriedFontFolder(), dir.Path().string());
  struct Case {
    const char* name;
    bool bold;
    std::u32string mustHave;
    bool isCarried;
  };
  const std::vector<Case> cases = {
      {"MS Sans Serif", false, U"", true},
      {"ms  SANS--serif!", false, U"", true},           // runs of other characters: one '-'
      {"../MS Sans Serif", false, U"", true},           // no way out of the folder
      {"MS Sans Serif", false, U"\u2191\u21D0", true},  // the file has the arrows
      {"MS Sans Serif", false, U"\u4E00", false},       // ...but no CJK: the system's
      {"MS Sans Serif", true, U"", false},              // no bold file carried
      {"Symbol", false, U"", false},                    // not carried at all
      {"--", false, U"", false},                        // a name with no letters
  };
  for (const Case& c : cases) {
    const std::string file = ResolveFontFile(c.name, c.bold, c.mustHave);
    EXPECT_EQ(file == carried, c.isCarried) << c.name << " bold " << c.bold << ": " << file;
    EXPECT_FALSE(file.empty()) << c.name;
  }
  // The face opened is the carried file, bold by its own weight only when asked for bold.
  EXPECT_EQ(TFontFace::Open("MS Sans Serif", -13, false)->FileName(), carried);
  // Turning the lookup off forgets the answers given.
  SetCarriedFontFolder("");
  EXPECT_NE(ResolveFontFile("MS Sans Serif", false), carried);
}

// The faces the game carries are cut to the glyphs it draws: every one of them, and lines
// of the overlay's and the error box's texts, render to the same pixels as from the full
// faces they were cut from, at each size the game uses.
TEST_F(FontFolderTest, CutFacesDrawWhatTheFullFacesDraw) {
  TTempDir full;
  for (auto [carried, source] : {std::pair{"ms-sans-serif.ttf", "DejaVuSans.ttf"},
                                 std::pair{"ms-sans-serif-bold.ttf", "DejaVuSans-Bold.ttf"},
                                 std::pair{"symbol-bold.ttf", "DejaVuSans-Bold.ttf"}}) {
    ASSERT_TRUE(fs::is_regular_file(fs::path(CARRIED_FONTS_DIR) / carried)) << carried;
    EXPECT_LT(fs::file_size(fs::path(CARRIED_FONTS_DIR) / carried),
              fs::file_size(kDejaVu + source) / 5)
        << carried << " is not cut";
    fs::copy_file(kDejaVu + source, full.Path() / carried);
  }
  std::vector<std::string> texts;
  for (unsigned b = 0x20; b <= 0xFF; ++b)
    if (b != 0x7F) texts.push_back(Cp1252ToUtf8(std::string(1, static_cast<char>(b))));
  for (char32_t c : std::u32string_view(U"\u2191\u2192\u2193\u21D0"))
    texts.push_back(Utf8FromCodePoints(std::u32string(1, c)));
  texts.push_back(
      Cp1252ToUtf8("Action : Nom=00 Valeur=00 Dur\xE9"
                   "e=00000000"));
  texts.push_back("FPS /max =   50 /   50  AVATAR fi fl Te Yo LT Wa");
  texts.push_back(Cp1252ToUtf8("Error reading Anim.DXG: \x93Stream read error\x94 \x80 \x85"));

  using Runs = std::vector<std::tuple<int32_t, int32_t, int32_t>>;
  const auto draw = [&](const std::string& folder, const char* name, int32_t em, bool bold) {
    SetCarriedFontFolder(folder);
    std::shared_ptr<TFontFace> face = TFontFace::Open(name, -em, bold);
    EXPECT_EQ(face->FileName().rfind(folder, 0), 0u) << face->FileName();
    std::vector<std::tuple<int32_t, int32_t, Runs>> out;
    for (const std::string& t : texts) {
      const TTextMask& m = face->Render(t);
      Runs runs;
      for (const TTextMask::Run& r : m.Runs) runs.emplace_back(r.X, r.Y, r.Length);
      out.emplace_back(m.Width, m.Height, std::move(runs));
    }
    return out;
  };
  for (auto [name, bold] : {std::pair{"MS Sans Serif", false}, std::pair{"MS Sans Serif", true},
                            std::pair{"Symbol", true}})
    for (int32_t em : {11, 12, 13, 27}) {
      const auto cut = draw(CARRIED_FONTS_DIR, name, em, bold);
      const auto whole = draw(full.Path().string(), name, em, bold);
      ASSERT_EQ(cut.size(), whole.size());
      for (size_t i = 0; i < cut.size(); ++i)
        EXPECT_EQ(cut[i], whole[i])
            << name << (bold ? " bold" : "") << " at " << em << " px: \"" << texts[i] << "\"";
    }
}

}  // namespace
}  // namespace vd
