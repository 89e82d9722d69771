// The program of docs/guide.md: a grass field, a wall, a soldier the arrow keys walk, a
// shout when he walks into the wall. The guide quotes the parts between the "[name]" and
// "[end name]" marks; the build compiles the whole file and a test plays it.
//
//   first_game [ASSETS] [--script FILE]
#include <cstdio>
#include <memory>
#include <string>

#include "valdrune/backend/HeadlessBackend.h"
#include "valdrune/backend_sdl/BackendSdl.h"
#include "valdrune/dx/Display.h"
#include "valdrune/dx/Timer.h"
#include "valdrune/dxsound/SoundDevice.h"
#include "valdrune/graphics/Surface.h"
#include "valdrune/images/DXDraws.h"
#include "valdrune/input/DXInput.h"
#include "valdrune/runner/Runner.h"
#include "valdrune/sounds/Registration.h"
#include "valdrune/sounds/DXSounds.h"
#include "valdrune/sprite/DXSprite.h"
#include "valdrune/sprite/Registration.h"
#include "valdrune/window/Forms.h"

using namespace vd;

std::string gAssets = ".";

// [soldier]
// The player's soldier: an animated image sprite that remembers whether it hit the wall.
class TSoldier : public TImageSprite {
 public:
  using TImageSprite::TImageSprite;
  bool Blocked = false;

  // Called by Collide() for every collidable sprite this one overlaps.
  void Collided(TSprite* /*other*/, bool& done) override {
    Blocked = true;
    done = true;  // no need to look further
  }
};
// [end soldier]

class TGameForm : public TDXForm {
 public:
  // [form]
  explicit TGameForm(TComponent* owner) : TDXForm(owner) {
    SetCaption("First game");
    SetClientWidth(320);
    SetClientHeight(240);
    // Components created with the form as owner are destroyed with it.
    draw_ = new TDXDraw(this);  // the display: a back surface presented in the window
    draw_->SetParent(this);
    draw_->SetBounds(0, 0, 320, 240);
    timer_ = new TDXTimer(this);  // the frame timer
    timer_->SetInterval(20);      // milliseconds: 50 frames a second
    timer_->OnTimer = TDXTimerEvent([this](TObject*, int32_t lag) { Frame(lag); });
    draw_->Initialize();  // opens the window and makes the back surface
    // [end form]

    // [images]
    images_ = new TDXImageList(this);
    images_->SetDXDraw(draw_);  // the list makes its surfaces for this display
    images_->Items()->LoadFromFile(gAssets + "/Anim.DXG");
    // [end images]

    // [sprites]
    engine_ = new TDXSpriteEngine(this);
    engine_->SetDXDraw(draw_);  // the engine draws on the display's back surface
    TSpriteEngine* root = engine_->Engine();

    // A 5 x 4 field of grass cells; the sprite is owned by its parent, the engine.
    auto* field = new TBackgroundSprite(root);
    field->SetMapSize(5, 4);
    field->SetImage(images_->Items()->Find("herbe"));  // size the map first
    field->SetZ(-1);
    for (int32_t y = 0; y < 4; ++y)
      for (int32_t x = 0; x < 5; ++x) field->SetCollisionMap(x, y, false);  // grass lets by

    wall_ = new TImageSprite(root);
    wall_->SetImage(images_->Items()->Find("Muret"));
    wall_->X = 200;
    wall_->Y = 100;

    soldier_ = new TSoldier(root);
    soldier_->SetImage(images_->Items()->Find("Archer2"));
    soldier_->X = 40;
    soldier_->Y = 100;
    soldier_->AnimCount = 5;  // the first five patterns: one walk cycle
    soldier_->AnimLooped = true;
    soldier_->PixelCheck = true;  // collide on opaque pixels
    // [end sprites]

    // [sounds]
    sound_ = new TDXSound(this);
    sound_->Initialize();  // with no sound card, sound plays silently
    waves_ = new TDXWaveList(this);
    waves_->SetDXSound(sound_);
    waves_->Items()->LoadFromFile(gAssets + "/SND1.dxw");
    // [end sounds]

    // [input]
    input_ = new TDXInput(this);  // keyboard (arrows, keypad, HJKL) and joystick 0
    // [end input]
  }

  std::string StateJson(int64_t ticks) const {
    char out[256];
    std::snprintf(out, sizeof out,
                  "{\"tick\": %lld, \"x\": %.1f, \"y\": %.1f, \"blocked\": %s, \"shouts\": %d, "
                  "\"under\": \"%s\"}",
                  static_cast<long long>(ticks), soldier_->X, soldier_->Y,
                  soldier_->Blocked ? "true" : "false", shouts_, under_.c_str());
    return out;
  }
  TDXTimer* Timer() const { return timer_; }

 private:
  // [frame]
  void Frame(int32_t lag) {
    if (!draw_->CanDraw()) return;
    input_->Update();
    const TDXInputStates s = input_->States;
    const double oldX = soldier_->X, oldY = soldier_->Y;
    const double step = 2.0 * lag;  // lag: timer periods since the last frame
    if (s.Contains(StateRight)) soldier_->X += step;
    if (s.Contains(StateLeft)) soldier_->X -= step;
    if (s.Contains(StateDown)) soldier_->Y += step;
    if (s.Contains(StateUp)) soldier_->Y -= step;
    soldier_->AnimSpeed = s.Contains(StateRight) ? 0.2 : 0;

    engine_->Move(lag);  // runs every sprite's Advance (the animation)
    const bool wasBlocked = soldier_->Blocked;
    soldier_->Blocked = false;
    if (soldier_->Collide() > 0) {  // the wall is in the way: step back
      soldier_->X = oldX;
      soldier_->Y = oldY;
      if (!wasBlocked) {
        waves_->Items()->Find("Arghh")->Play(false);
        ++shouts_;
      }
    }

    draw_->Surface()->FillColor(clBlack);
    engine_->Draw();  // in Z order: the field first
    draw_->Flip();
  }
  // [end frame]

  // [hittest]
 public:
  // The name of the picture under a point of the window, or "" (the field counts too).
  std::string PictureAt(int32_t x, int32_t y) const {
    TSprite* hit = engine_->Engine()->SpriteAt(x, y);
    if (hit == soldier_) return "soldier";
    if (hit == wall_) return "wall";
    return hit ? "field" : "";
  }
  // [end hittest]

  void RememberUnder(int32_t x, int32_t y) { under_ = PictureAt(x, y); }

 private:
  TDXDraw* draw_;
  TDXTimer* timer_;
  TDXImageList* images_;
  TDXSpriteEngine* engine_;
  TImageSprite* wall_;
  TSoldier* soldier_;
  TDXSound* sound_;
  TDXWaveList* waves_;
  TDXInput* input_;
  int shouts_ = 0;
  std::string under_;
};

TGameForm* gForm = nullptr;

// [main]
int main(int argc, char** argv) {
  std::string script;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--script" && i + 1 < argc)
      script = argv[++i];
    else
      gAssets = a;
  }
  RegisterSpriteClasses();  // each library registers its classes once, at start-up
  RegisterSoundsClasses();
  Application().Title = "First game";
  if (!script.empty()) {  // headless: a replay script drives the game (for tests)
    replay::TRunnerHooks hooks;
    hooks.Interval = [] { return gForm->Timer()->Interval(); };
    hooks.State = [](int64_t ticks) {
      gForm->RememberUnder(210, 120);
      return gForm->StateJson(ticks);
    };
    return replay::RunScript(
        "first_game", script, [](THeadlessBackend&) { Application().CreateForm(gForm); }, hooks);
  }
  SetBackend(std::make_unique<TSdlBackend>());
  Application().CreateForm(gForm);  // an error here shows a box and sets ExitCode
  Application().Run();              // until the window closes
  return Application().ExitCode;
}
// [end main]
