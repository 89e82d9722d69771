// The second program of docs/guide.md: a hero walks right over three gems and picks them
// up, each with a sound. Its pictures and its sound are plain files read at run time; with
// file watching on, a file saved again shows (or sounds) in the next frame. The guide quotes
// the parts between the "[name]" and "[end name]" marks; a test plays the whole file.
//
//   pickup --make-assets DIR      writes hero.bmp, gem.bmp and pick.wav into DIR
//   pickup DIR [--watch] [--script FILE]
//                                 plays from DIR (under a replay script: headless);
//                                 --watch reloads the files when they are saved again
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "valdrune/backend/HeadlessBackend.h"
#include "valdrune/backend_sdl/BackendSdl.h"
#include "valdrune/dx/Display.h"
#include "valdrune/dx/Timer.h"
#include "valdrune/dxsound/SoundDevice.h"
#include "valdrune/graphics/Picture.h"
#include "valdrune/graphics/Surface.h"
#include "valdrune/images/DIB.h"
#include "valdrune/images/DXDraws.h"
#include "valdrune/input/DXInput.h"
#include "valdrune/runner/Runner.h"
#include "valdrune/sounds/DXSounds.h"
#include "valdrune/sounds/Registration.h"
#include "valdrune/sprite/DXSprite.h"
#include "valdrune/sprite/Registration.h"
#include "valdrune/window/FileWatch.h"
#include "valdrune/window/Forms.h"

using namespace vd;

std::string gAssets = ".";
int gErrors = 0;  // errors the game met under a script

class TGem : public TImageSprite {
 public:
  using TImageSprite::TImageSprite;
};

// [dead]
// The hero marks each gem it touches dead: the gem stays in the tree (drawn, found by
// queries) until the frame calls the engine's RemoveDead.
class THero : public TImageSprite {
 public:
  using TImageSprite::TImageSprite;
  int Picked = 0;

  void Collided(TSprite* other, bool& /*done*/) override {
    if (auto* gem = dynamic_cast<TGem*>(other); gem && !gem->IsDead()) {
      gem->Dead();
      ++Picked;
    }
  }
};
// [end dead]

// Writes the game's files: a 32 x 16 hero sheet of two patterns on a fuchsia key, an 8 x 8
// gem, and a short click.
void MakeAssets(const std::string& dir) {
  std::filesystem::create_directories(dir);
  // [save]
  auto sheet = std::make_unique<TDIB>();
  sheet->SetSize(32, 16, 24);
  for (int32_t y = 0; y < 16; ++y)
    for (int32_t x = 0; x < 32; ++x) {
      const bool body = (x % 16) >= 4 && (x % 16) < 12 && y >= 2;
      sheet->SetPixels(x, y, body ? (x < 16 ? 0x2060E0u : 0x40A0FFu) : 0xFF00FFu);
    }
  TPicture hero;
  hero.SetGraphic(std::move(sheet));
  hero.SaveToFile(dir + "/hero.bmp");  // the kind of file by its extension: .bmp, .jpg...
  // [end save]
  auto gem = std::make_unique<TDIB>();
  gem->SetSize(8, 8, 24);
  for (int32_t y = 0; y < 8; ++y)
    for (int32_t x = 0; x < 8; ++x) gem->SetPixels(x, y, 0xFFD020);
  TPicture gemPicture;
  gemPicture.SetGraphic(std::move(gem));
  gemPicture.SaveToFile(dir + "/gem.bmp");
  TWave click;
  click.SetPCMFormat(22050, 16, 1);
  click.SetSize(2 * 441);  // 20 ms
  for (int32_t i = 0; i < 441; ++i)
    click.Data()[2 * i + 1] = static_cast<uint8_t>(i % 20 < 10 ? 0x20 : 0xE0);
  click.SaveToFile(dir + "/pick.wav");
}

class TPickupForm : public TDXForm {
 public:
  explicit TPickupForm(TComponent* owner) : TDXForm(owner) {
    SetCaption("Pickup");
    SetClientWidth(160);
    SetClientHeight(64);
    draw_ = new TDXDraw(this);
    draw_->SetParent(this);
    draw_->SetBounds(0, 0, 160, 64);
    timer_ = new TDXTimer(this);
    timer_->SetInterval(20);
    timer_->OnTimer = TDXTimerEvent([this](TObject*, int32_t) { Frame(); });
    draw_->Initialize();
    input_ = new TDXInput(this);
    sound_ = new TDXSound(this);
    sound_->Initialize();
    engine_ = new TDXSpriteEngine(this);
    engine_->SetDXDraw(draw_);

    // [files]
    images_ = new TDXImageList(this);
    images_->SetDXDraw(draw_);
    // Pictures straight from their files, cut into 16 x 16 patterns.
    TPictureCollectionItem* heroImage =
        images_->Items()->AddFromFile("Hero", gAssets + "/hero.bmp", 16, 16);
    heroImage->Transparent = true;  // files come unkeyed: name the key colour
    heroImage->SetTransparentColor(ColorFromRGB(0xFF00FF));
    images_->Items()->AddFromFile("Gem", gAssets + "/gem.bmp");

    waves_ = new TDXWaveList(this);
    waves_->SetDXSound(sound_);
    waves_->Items()->AddFromFile("Pick", gAssets + "/pick.wav");  // or a .ogg file
    // [end files]

    hero_ = new THero(engine_->Engine());
    hero_->SetImage(images_->Items()->Find("Hero"));
    hero_->X = 4;
    hero_->Y = 24;
    for (int i = 0; i < 3; ++i) {
      auto* gem = new TGem(engine_->Engine());
      gem->SetImage(images_->Items()->Find("Gem"));
      gem->Collidable = true;
      gem->X = 50 + 30 * i;
      gem->Y = 30;
    }
  }

  std::string StateJson(int64_t ticks) const {
    char out[160];
    std::snprintf(out, sizeof out,
                  "{\"tick\": %lld, \"x\": %.1f, \"picked\": %d, \"sprites\": %d, "
                  "\"errors\": %d}",
                  static_cast<long long>(ticks), hero_->X, hero_->Picked,
                  engine_->Engine()->AllCount(), gErrors);
    return out;
  }
  TDXTimer* Timer() const { return timer_; }

 private:
  // [frame]
  void Frame() {
    if (!draw_->CanDraw()) return;
    input_->Update();
    if (input_->States.Contains(StateRight)) hero_->X += 2;
    hero_->AnimStart = hero_->X < 80 ? 0 : 1;  // the second pattern past half way
    engine_->Move(1);
    const int before = hero_->Picked;
    hero_->Collide();
    if (hero_->Picked > before) waves_->Items()->Find("Pick")->Play(false);
    engine_->RemoveDead();  // frees the gems marked dead, between the passes
    draw_->Surface()->FillColor(RGB(0x20, 0x30, 0x20));
    engine_->Draw();
    draw_->Flip();
  }
  // [end frame]

  TDXDraw* draw_;
  TDXTimer* timer_;
  TDXInput* input_;
  TDXSound* sound_;
  TDXSpriteEngine* engine_;
  TDXImageList* images_;
  TDXWaveList* waves_;
  THero* hero_;
};

TPickupForm* gForm = nullptr;

int main(int argc, char** argv) {
  std::string script;
  bool watch = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--make-assets" && i + 1 < argc) {
      RegisterSpriteClasses();
      MakeAssets(argv[++i]);
      return 0;
    }
    if (a == "--watch")
      watch = true;
    else if (a == "--script" && i + 1 < argc)
      script = argv[++i];
    else
      gAssets = a;
  }
  // [main]
  RegisterSpriteClasses();  // the picture kinds (.bmp, .dib) come with the image library
  RegisterSoundsClasses();
  Application().Title = "Pickup";
  if (watch) SetFileWatching(true);  // reload on change; VALDRUNE_WATCH=1 does the same
  // [end main]
  if (!script.empty()) {
    // [errors]
    // Under a test, errors are counted (and written in the state) instead of shown.
    Application().OnException =
        TEvent<void(TObject*, const std::exception&)>([](TObject*, const std::exception& e) {
          ++gErrors;
          std::fprintf(stderr, "pickup: %s\n", e.what());
        });
    // [end errors]
    replay::TRunnerHooks hooks;
    hooks.Interval = [] { return gForm->Timer()->Interval(); };
    hooks.State = [](int64_t ticks) { return gForm->StateJson(ticks); };
    return replay::RunScript(
        "pickup", script, [](THeadlessBackend&) { Application().CreateForm(gForm); }, hooks);
  }
  SetBackend(std::make_unique<TSdlBackend>());
  Application().CreateForm(gForm);
  Application().Run();
  return Application().ExitCode;
}
