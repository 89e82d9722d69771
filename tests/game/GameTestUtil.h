// The game on the headless backend, started the way the program starts it, in a folder of
// small assets made by the fixture writer: helpers to run ticks, send events and look at
// the scene.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "tests/game/fixture/GameFixture.h"
#include "valdrune/backend/HeadlessBackend.h"
#include "valdrune/dx/Display.h"
#include "valdrune/dx/Timer.h"
#include "valdrune/dxsound/MediaPlayer.h"
#include "valdrune/game/Unit1.h"
#include "valdrune/graphics/Surface.h"
#include "valdrune/images/DXDraws.h"
#include "valdrune/input/DXInput.h"
#include "valdrune/sounds/DXSounds.h"
#include "valdrune/sprite/DXSprite.h"
#include "valdrune/test/Headless.h"
#include "valdrune/window/Forms.h"
#include "valdrune/window/KeyCodes.h"

namespace vd::test {

// The asset folders this process made, removed when it ends.
inline struct TAssetFolders {
  std::vector<std::filesystem::path> Made;
  ~TAssetFolders() {
    std::error_code ec;
    for (const auto& dir : Made) std::filesystem::remove_all(dir, ec);
  }
} gAssetFolders;

// A folder of its own for each set of fixture options, made once per process.
inline std::string AssetFolder(const std::string& tag, const fixture::TFixtureOptions& options) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                    ("valdrune-game-" + std::to_string(::getpid()) + "-" + tag);
  if (std::find(gAssetFolders.Made.begin(), gAssetFolders.Made.end(), dir) ==
      gAssetFolders.Made.end()) {
    std::filesystem::remove_all(dir);
    fixture::WriteAssets(dir.string(), options);
    gAssetFolders.Made.push_back(dir);
  }
  return dir.string();
}

// Engine children in creation order: the three layers, then the five soldiers.
inline constexpr int32_t kWall = 0, kPebbles = 1, kGrass = 2, kArcher = 3;

class GameTest : public ::testing::Test {
 protected:
  // Starts the game in a folder of assets made with `options` (`tag` names that folder).
  // With `windowFails` the full-screen mode cannot be had.
  void Start(const std::string& tag = "full", const fixture::TFixtureOptions& options = {},
             bool windowFails = false) {
    hb = &test::Headless();
    ASSERT_NE(hb, nullptr);
    oldDir = std::filesystem::current_path();
    std::filesystem::current_path(AssetFolder(tag, options));
    Application().Reset();
    hb->ReleaseAllKeys();
    hb->SetActive(true);
    hb->SetJoystickCount(0);
    hb->SetWindowFails(windowFails);
    hb->ClearErrorBoxes();
    while (hb->PendingEvents() > 0) Application().ProcessMessages();
    Application().Initialize();
    Application().Title = "Dezuve_VoZ";
    Application().CreateForm(Form1);
    hb->SetWindowFails(false);
    form = Form1;
    if (form) form->Show();
  }
  void TearDown() override {
    Application().Reset();
    if (!oldDir.empty()) std::filesystem::current_path(oldDir);
  }

  // Runs `n` ticks: each advances the clock by the timer's period (at least 1 ms) and runs
  // one idle pass.
  void Tick(int n = 1) {
    for (int i = 0; i < n; ++i) {
      hb->AdvanceTicks(std::max<uint32_t>(form->DXTimer1->Interval(), 1));
      Application().Idle();
    }
  }
  void Events() { Application().ProcessMessages(); }
  void Move(int32_t x, int32_t y) {
    hb->InjectMouseMove(x, y);
    Events();
  }
  // A click with button 0 (left), 1 (right) or 2 (middle).
  void Click(int32_t button, int32_t x, int32_t y) {
    hb->InjectMouseDown(button, x, y);
    hb->InjectMouseUp(button, x, y);
    Events();
  }
  void Key(uint16_t vk) {
    hb->InjectKeyDown(vk);
    hb->InjectKeyUp(vk);
    Events();
  }

  TSpriteEngine& Engine() { return *form->DXSpriteEngine1->Engine(); }
  TSprite2* Unit(int32_t i) { return dynamic_cast<TSprite2*>(Engine().Items(kArcher + i)); }
  // A unit's centre in display pixels (where a click hits it).
  TPoint CentreOf(const TSprite& s) {
    return {static_cast<int32_t>(s.WorldX()) + s.Width / 2,
            static_cast<int32_t>(s.WorldY()) + s.Height / 2};
  }
  std::vector<std::string> Errors() {
    std::vector<std::string> out;
    for (const auto& box : hb->ErrorBoxes()) out.push_back(box.Text);
    return out;
  }
  // The drawing surface's pixel as 0x00RRGGBB.
  uint32_t SurfaceRGB(int32_t x, int32_t y) {
    const TDirectDrawSurface& s = *form->DXDraw1->Surface();
    return s.PixelToRGB(s.Pixel(x, y));
  }
  // The colour as the 16-bit display shows it.
  uint32_t Shown(uint32_t rgb) {
    const TDirectDrawSurface& s = *form->DXDraw1->Surface();
    return s.PixelToRGB(s.ConvertRGB(static_cast<uint8_t>(rgb >> 16),
                                     static_cast<uint8_t>(rgb >> 8), static_cast<uint8_t>(rgb)));
  }

  THeadlessBackend* hb = nullptr;
  TForm1* form = nullptr;
  std::filesystem::path oldDir;
};

}  // namespace vd::test
