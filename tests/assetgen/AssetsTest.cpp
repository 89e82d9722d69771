/*
 * Checks the generated pictures and music by calling their generators directly and inspecting what
 * they return, with no files or shared fixture. Scene and cursor items are compared with expected
 * names, transparency settings and storage kinds, then run through their 8-bit and 4-bit palette
 * reductions. The side panel joins the repeatability and key-colour checks, while the music is
 * only compared between two calls. Each test builds its own data, so the tests can run in any
 * order.
 */
#include "tools/assetgen/Assets.h"

#include <gtest/gtest.h>

#include <set>

#include "tests/assetgen/ImageChecks.h"
#include "tools/assetgen/Music.h"
#include "tools/assetgen/SidePanel.h"

namespace vd::assetgen {
namespace {

TEST(AssetsTest, SceneItemsAreTheOnesTheGameLooksUp) {
  const std::vector<PictureAsset> items = SceneItems();
  std::vector<std::string> names;
  for (const PictureAsset& a : items) names.push_back(a.Name);
  // Vector equality makes order, count and letter case matter, so adding or reordering a scene
  // item means editing this list too.
  EXPECT_EQ(names, (std::vector<std::string>{"herbe", "gallet", "Muret", "Archer2", "Grunt2"}));
  for (const PictureAsset& a : items) {
    // Only the opaque cells are drawn without the key.
    EXPECT_EQ(a.Transparent, a.Name != "herbe" && a.Name != "Muret") << a.Name;
    // The key colour is expected on every item, even the two whose Transparent is false.
    EXPECT_EQ(a.TransparentColor, 0x00FF00FFu) << a.Name;
    if (a.Name == "Archer2" || a.Name == "Grunt2") {
      // Integer division below counts whole cells only: a 400x200 sheet would give 10 * 4 = 40.
      EXPECT_EQ(a.PatternWidth, 40) << a.Name;
      EXPECT_EQ(a.PatternHeight, 50) << a.Name;
      // The image list's row-major cut gives exactly 40 patterns.
      EXPECT_EQ((a.Picture.Width / a.PatternWidth) * (a.Picture.Height / a.PatternHeight), 40);
    }
  }
}

TEST(AssetsTest, StoredKindsCoverEveryReaderPath) {
  std::set<StoredKind> kinds;
  for (const auto& list : {SceneItems(), CursorItems()})
    for (const PictureAsset& a : list) kinds.insert(a.Kind);
  // Set equality works both ways: losing the last picture of a kind fails, and so does introducing
  // a kind not listed here.
  EXPECT_EQ(kinds, (std::set<StoredKind>{StoredKind::Rgb24, StoredKind::Rle8,
                                         StoredKind::Bitfield565, StoredKind::Pal4,
                                         StoredKind::Rle4}));
}

TEST(AssetsTest, EverythingIsTheSameOnEveryRun) {
  const auto a = SceneItems(), b = SceneItems();
  // Must stop the test on a mismatch, since the loop indexes b by a's size.
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].Picture.Pixels, b[i].Picture.Pixels) << a[i].Name;
    EXPECT_EQ(a[i].Paletted(8).Indices, b[i].Paletted(8).Indices) << a[i].Name;
    EXPECT_EQ(a[i].Paletted(8).Palette, b[i].Paletted(8).Palette) << a[i].Name;
  }
  const auto c = CursorItems(), d = CursorItems();
  for (size_t i = 0; i < c.size(); ++i) EXPECT_EQ(c[i].Picture.Pixels, d[i].Picture.Pixels);
  EXPECT_EQ(SidePanelPicture().Pixels, SidePanelPicture().Pixels);
  EXPECT_EQ(BackgroundMusic(), BackgroundMusic());
}

TEST(AssetsTest, NoOpaquePixelTurnsIntoTheKeyOnTheDisplay) {
  // The display is 16-bit 5-6-5: an opaque pixel with the key's 5-6-5 value would vanish.
  std::vector<std::pair<std::string, RgbImage>> pictures;
  for (const auto& list : {SceneItems(), CursorItems()}) {
    for (const PictureAsset& a : list) {
      pictures.push_back({a.Name, a.Picture});
      pictures.push_back({a.Name + " 8-bit", Expand(a.Paletted(8))});
      // Squeezing a picture into 16 colours can shift its pixels, so the reduced forms are
      // expanded and checked as well as the original.
      pictures.push_back({a.Name + " 4-bit", Expand(a.Paletted(4))});
    }
  }
  pictures.push_back({"side panel", SidePanelPicture()});
  for (const auto& [name, img] : pictures) {
    for (const Rgb& c : img.Pixels) {
      // Real key pixels are meant to vanish and would fail both checks below.
      if (c == kTransparent) continue;
      // ASSERT ends the test at the first bad pixel instead of reporting thousands.
      ASSERT_NE(To565(c), To565(kTransparent)) << name;
      ASSERT_FALSE(NearKey(c)) << name;
    }
  }
}

TEST(AssetsTest, PalettedFormsFitTheirBitCounts) {
  for (const auto& list : {SceneItems(), CursorItems()}) {
    for (const PictureAsset& a : list) {
      EXPECT_LE(a.Paletted(8).Palette.size(), 256u) << a.Name;
      EXPECT_LE(a.Paletted(4).Palette.size(), 16u) << a.Name;
    }
  }
}

}  // namespace
}  // namespace vd::assetgen
