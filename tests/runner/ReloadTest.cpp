// Reload on change under the scripted runner: a picture file rewritten while the program
// runs is shown by the next frame; a broken one keeps the old picture and is reported once.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "valdrune/backend/HeadlessBackend.h"
#include "valdrune/dx/Display.h"
#include "valdrune/dx/Timer.h"
#include "valdrune/images/DIB.h"
#include "valdrune/images/DXDraws.h"
#include "valdrune/images/PictureArchive.h"
#include "valdrune/png/Registration.h"
#include "valdrune/runner/Runner.h"
#include "valdrune/sprite/DXSprite.h"
#include "valdrune/sprite/Registration.h"
#include "valdrune/test/ToolRunner.h"
#include "valdrune/window/Forms.h"

namespace vd {
namespace {

// The picture file the test rewrites, as a game's artist saves it.
constexpr const char* kExtension = "png";

// A 16 x 8 sheet of two 8 x 8 patterns, each of one colour (0x00RRGGBB).
std::unique_ptr<TDIB> Sheet(uint32_t first, uint32_t second) {
  auto dib = std::make_unique<TDIB>();
  dib->SetSize(16, 8, 24);
  for (int32_t y = 0; y < 8; ++y)
    for (int32_t x = 0; x < 16; ++x) dib->SetPixels(x, y, x < 8 ? first : second);
  return dib;
}

void WriteSheet(const std::string& path, uint32_t first, uint32_t second) {
  TPicture p;
  p.SetGraphic(Sheet(first, second));
  p.SaveToFile(path);
}

// An image archive of sheets by name, 8 x 8 patterns.
void WriteArchive(const std::string& path,
                  const std::vector<std::pair<std::string, uint32_t>>& items) {
  TPictureCollection list;
  for (const auto& [name, colour] : items) {
    TPictureCollectionItem* item = list.Add();
    item->SetName(name);
    item->PatternWidth = item->PatternHeight = 8;
    item->Picture()->SetGraphic(Sheet(0x0000FF, colour));
  }
  SavePictureArchiveToFile(path, list, "TEST");
}

std::string gSheet;  // the picture file the form loads

// A window with a display, a list with one item from a picture file and a sprite showing
// its second pattern at (20, 10).
class TReloadForm : public TDXForm {
 public:
  explicit TReloadForm(TComponent* owner) : TDXForm(owner) {
    SetClientWidth(64);
    SetClientHeight(48);
    draw_ = new TDXDraw(this);
    draw_->SetParent(this);
    draw_->SetBounds(0, 0, 64, 48);
    Timer = new TDXTimer(this);
    Timer->SetInterval(20);
    Timer->OnTimer = TDXTimerEvent([this](TObject*, int32_t) {
      draw_->Surface()->Fill(0);
      engine_->Draw();
      draw_->Flip();
    });
    draw_->Initialize();
    images_ = new TDXImageList(this);
    images_->SetDXDraw(draw_);
    if (gSheet.ends_with(".dxg"))
      images_->Items()->LoadFromFile(gSheet);
    else
      images_->Items()->AddFromFile("Hero", gSheet, 8, 8);
    engine_ = new TDXSpriteEngine(this);
    engine_->SetDXDraw(draw_);
    auto* hero = new TImageSprite(engine_->Engine());
    hero->SetImage(images_->Items()->Find("Hero"));
    hero->AnimPos = 1;
    hero->X = 20;
    hero->Y = 10;
  }
  TDXTimer* Timer;
  TDXImageList* Images;

 private:
  TDXDraw* draw_;
  TDXImageList*& images_ = Images;
  TDXSpriteEngine* engine_;
};

class ReloadTest : public test::TToolTest {
 protected:
  void SetUp() override {
    TToolTest::SetUp();
    RegisterSpriteClasses();
    RegisterPngClasses();
  }
  void TearDown() override {
    Application().Reset();
    ::unsetenv("VALDRUNE_WATCH");
    TToolTest::TearDown();
  }
  // Starts the form on a new headless backend, with watching asked for as a developer
  // does, before the program starts.
  TReloadForm* Start(const std::string& file) {
    ::setenv("VALDRUNE_WATCH", "1", 1);
    gSheet = file;
    backend = &UseHeadlessBackend();
    Application().Reset();
    Application().Title = "Reload";
    TReloadForm* form = nullptr;
    Application().CreateForm(form);
    if (form) form->Show();
    return form;
  }
  std::unique_ptr<replay::TScriptRunner> Runner(TReloadForm* form) {
    replay::TRunnerHooks hooks;
    hooks.Interval = [form] { return form->Timer->Interval(); };
    return std::make_unique<replay::TScriptRunner>(*backend, hooks);
  }
  THeadlessBackend* backend = nullptr;

  // Runs script lines against the form; the screenshot it writes, read back.
  uint32_t ScreenshotPixel(replay::TScriptRunner& runner, const std::string& shot, int32_t x,
                           int32_t y) {
    std::vector<replay::TCommand> commands;
    replay::TScriptError error{};
    const std::string script = "tick 1\nscreenshot " + Path(shot) + "\n";
    EXPECT_TRUE(replay::ParseScript(script, commands, error)) << error.Text;
    EXPECT_TRUE(runner.Run(commands));
    TPicture p;
    p.LoadFromFile(Path(shot));
    uint32_t rgb = 0;
    p.Graphic()->ReadPixels({x, y, x + 1, y + 1}, &rgb);
    return rgb;
  }
};

TEST_F(ReloadTest, ARewrittenPictureShowsInTheNextFrameAndABrokenOneKeepsTheOld) {
  const std::string file = Path(std::string("hero.") + kExtension);
  WriteSheet(file, 0x0000FF, 0x00FF00);  // the sprite shows the green pattern
  TReloadForm* form = Start(file);
  ASSERT_NE(form, nullptr);
  auto owned = Runner(form);
  replay::TScriptRunner& runner = *owned;
  EXPECT_EQ(ScreenshotPixel(runner, "1.bmp", 21, 11), 0x00FF00u);
  EXPECT_EQ(ScreenshotPixel(runner, "1b.bmp", 2, 2), 0u);  // nothing drawn off the sprite

  // Rewritten: the next frame shows the new second pattern, on the same sprite.
  WriteSheet(file, 0x0000FF, 0xFF0000);
  EXPECT_EQ(ScreenshotPixel(runner, "2.bmp", 21, 11), 0xFF0000u);

  // Broken (cut short): the old picture stays and the error is shown once, however many
  // frames follow.
  const std::string good = test::ReadAll(file);
  test::WriteAll(file, good.substr(0, 40));
  EXPECT_EQ(ScreenshotPixel(runner, "3.bmp", 21, 11), 0xFF0000u);
  EXPECT_EQ(ScreenshotPixel(runner, "4.bmp", 21, 11), 0xFF0000u);
  const auto& boxes = backend->ErrorBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].Caption, "Reload");
  EXPECT_EQ(boxes[0].Text, file + ": PNG image is not valid (end of file).");

  // Mended: shown again.
  WriteSheet(file, 0x0000FF, 0xFFFF00);
  EXPECT_EQ(ScreenshotPixel(runner, "5.bmp", 21, 11), 0xFFFF00u);
  EXPECT_EQ(backend->ErrorBoxes().size(), 1u);
}

TEST_F(ReloadTest, AnArchiveIsReadAgainIntoTheItemsOfTheSameNames) {
  const std::string file = Path("anim.dxg");
  WriteArchive(file, {{"Other", 0x00FFFF}, {"Hero", 0x00FF00}});
  TReloadForm* form = Start(file);
  ASSERT_NE(form, nullptr);
  auto runner = Runner(form);
  TPictureCollection& items = *form->Images->Items();
  TPictureCollectionItem* hero = items.Find("Hero");
  TPictureCollectionItem* other = items.Find("Other");
  EXPECT_EQ(ScreenshotPixel(*runner, "1.bmp", 21, 11), 0x00FF00u);

  // Hero changes place and colour, Other is gone from the archive, Extra is new.
  WriteArchive(file, {{"Hero", 0xFF0000}, {"Extra", 0xFFFFFF}});
  EXPECT_EQ(ScreenshotPixel(*runner, "2.bmp", 21, 11), 0xFF0000u);
  EXPECT_EQ(items.Find("Hero"), hero);    // the same item: its sprites stay
  EXPECT_EQ(items.Find("Other"), other);  // kept: sprites may show it
  ASSERT_EQ(items.Count(), 3);
  EXPECT_EQ(items.Find("Extra")->PatternCount(), 2);  // restored at once

  test::WriteAll(file, "TPF0 not an archive");
  EXPECT_EQ(ScreenshotPixel(*runner, "3.bmp", 21, 11), 0xFF0000u);
  EXPECT_EQ(ScreenshotPixel(*runner, "4.bmp", 21, 11), 0xFF0000u);
  ASSERT_EQ(backend->ErrorBoxes().size(), 1u);
  EXPECT_EQ(backend->ErrorBoxes()[0].Text.rfind(file + ": ", 0), 0u)
      << backend->ErrorBoxes()[0].Text;
  EXPECT_EQ(items.Count(), 3);
}

}  // namespace
}  // namespace vd
