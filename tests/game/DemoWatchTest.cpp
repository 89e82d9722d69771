// The demo with file watching on (as VALDRUNE_WATCH=1 gives it): its scene archive saved
// again shows in the next frame, on the same sprites.
#include <gtest/gtest.h>

#include "tests/game/GameTestUtil.h"
#include "valdrune/images/DIB.h"
#include "valdrune/images/PictureArchive.h"
#include "valdrune/window/FileWatch.h"

namespace vd::test {
namespace {

class DemoWatchTest : public GameTest {
 protected:
  void TearDown() override {
    GameTest::TearDown();
    SetFileWatching(false);
  }
};

TEST_F(DemoWatchTest, AScenePictureSavedAgainShowsInTheNextFrame) {
  SetFileWatching(true);
  Start("watch");
  ASSERT_NE(form, nullptr);
  Tick();
  ASSERT_EQ(SurfaceRGB(362, 82), Shown(fixture::kWall));
  TPictureCollectionItem* wall = form->DXImageList1->Items()->Find("Muret");

  // The artist paints the wall red and saves the archive.
  TPictureCollection archive;
  archive.LoadFromFile("Anim.DXG");
  TPictureCollectionItem* item = archive.Find("Muret");
  auto red = std::make_unique<TDIB>();
  red->SetSize(item->Picture()->Width(), item->Picture()->Height(), 24);
  for (int32_t y = 0; y < red->Height(); ++y)
    for (int32_t x = 0; x < red->Width(); ++x) red->SetPixels(x, y, 0xE00000);
  item->Picture()->SetGraphic(std::move(red));
  item->Transparent = false;
  SavePictureArchiveToFile("Anim.DXG", archive, "ANIM");

  Tick();
  EXPECT_EQ(form->DXImageList1->Items()->Find("Muret"), wall);
  EXPECT_EQ(SurfaceRGB(362, 82), Shown(0xE00000));
  EXPECT_TRUE(Errors().empty());
}

}  // namespace
}  // namespace vd::test
