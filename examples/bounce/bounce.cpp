// bounce: a thousand sprites bouncing off the window's edges and off each other, with
// pixel-exact collisions, a sound on every new hit and a frames-per-second counter.
//
//   bounce [ASSETS] [--script FILE]
//
// ASSETS is the folder holding Anim.DXG and SND1.dxw (default: the working directory).
// Space pauses and resumes. With --script the game runs on the headless backend from a
// replay script; its "state" lines write the state below as JSON.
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
#include "valdrune/runner/Runner.h"
#include "valdrune/sounds/Registration.h"
#include "valdrune/sounds/DXSounds.h"
#include "valdrune/sprite/DXSprite.h"
#include "valdrune/sprite/Registration.h"
#include "valdrune/text/Canvas.h"
#include "valdrune/window/Forms.h"
#include "valdrune/window/KeyCodes.h"

namespace {

using namespace vd;

constexpr int32_t kWidth = 640, kHeight = 480;
constexpr int kSprites = 1000;
std::string gAssets = ".";

// A sprite that flies straight and turns back at the edges of the engine's surface.
class TBall : public TImageSprite {
 public:
  using TImageSprite::TImageSprite;
  double VX = 0, VY = 0;
  bool Hit = false;

  void Advance(int32_t moveCount) override {
    TImageSprite::Advance(moveCount);
    X += VX * moveCount;
    Y += VY * moveCount;
    const double right = Engine()->Width - Width, bottom = Engine()->Height - Height;
    if (X < 0 || X > right) VX = -VX, X = X < 0 ? 0 : right;
    if (Y < 0 || Y > bottom) VY = -VY, Y = Y < 0 ? 0 : bottom;
  }
  void Collided(TSprite* /*other*/, bool& done) override {
    Hit = true;
    done = true;  // one hit is enough to know
  }
};

class TBounceForm : public TDXForm {
 public:
  explicit TBounceForm(TComponent* owner) : TDXForm(owner) {
    SetCaption("Bounce");
    SetClientWidth(kWidth);
    SetClientHeight(kHeight);
    draw_ = new TDXDraw(this);  // owned by the form, like every component below
    draw_->SetParent(this);
    draw_->SetBounds(0, 0, kWidth, kHeight);
    images_ = new TDXImageList(this);
    sprites_ = new TDXSpriteEngine(this);
    sound_ = new TDXSound(this);
    waves_ = new TDXWaveList(this);
    timer_ = new TDXTimer(this);
    timer_->SetInterval(16);
    timer_->OnTimer = TDXTimerEvent([this](TObject*, int32_t lag) { Frame(lag); });
    OnKeyDown = TKeyEvent([this](TObject*, uint16_t& key, TShiftState) {
      if (key == vk::Space) Paused = !Paused;
      if (key == vk::Escape) Close();
    });

    draw_->Initialize();  // opens the window and makes the back surface
    images_->SetDXDraw(draw_);
    sprites_->SetDXDraw(draw_);
    images_->Items()->LoadFromFile(gAssets + "/Anim.DXG");
    sound_->Initialize();  // plays silently when there is no sound card
    waves_->SetDXSound(sound_);
    waves_->Items()->LoadFromFile(gAssets + "/SND1.dxw");
    hitSound_ = waves_->Items()->Items(0);
    hitSound_->SetMaxPlayingCount(4);
    MakeSprites();
  }

  bool Paused = false;
  int64_t Hits = 0;  // sprites that started touching another one
  int64_t SoundsPlayed = 0;
  int32_t Touching = 0;  // sprites touching another one in the last frame

  // The state a script's "state" line writes.
  std::string StateJson(int64_t ticks) const {
    bool inside = true;
    const TSpriteEngine& e = *sprites_->Engine();
    for (int32_t i = 0; i < e.Count(); ++i) {
      const TSprite* s = e.Items(i);
      inside = inside && s->X >= 0 && s->Y >= 0 && s->X + s->Width <= kWidth &&
               s->Y + s->Height <= kHeight;
    }
    char out[256];
    std::snprintf(out, sizeof out,
                  "{\"tick\": %lld, \"count\": %d, \"inside\": %s, \"paused\": %s, "
                  "\"hits\": %lld, \"touching\": %d, \"sounds\": %lld, \"frameRate\": %d, "
                  "\"firstX\": %.3f}",
                  static_cast<long long>(ticks), e.Count(), inside ? "true" : "false",
                  Paused ? "true" : "false", static_cast<long long>(Hits), Touching,
                  static_cast<long long>(SoundsPlayed), timer_->FrameRate(), e.Items(0)->X);
    return out;
  }
  TDXTimer* Timer() const { return timer_; }

 private:
  void MakeSprites() {
    // The pebble picture cut into 8 x 8 pieces: each sprite shows one of the 16.
    TPictureCollectionItem* image = images_->Items()->Find("gallet");
    image->PatternWidth = image->PatternHeight = 8;
    image->Restore();
    uint32_t seed = 12345;  // a fixed sequence: every run starts the same
    auto next = [&seed](int32_t n) {
      seed = seed * 1103515245u + 12345u;
      return static_cast<int32_t>((seed >> 16) % static_cast<uint32_t>(n));
    };
    for (int i = 0; i < kSprites; ++i) {
      auto* b = new TBall(sprites_->Engine());  // owned by the engine
      b->SetImage(image);
      b->AnimStart = next(image->PatternCount());
      b->PixelCheck = true;  // collide on opaque pixels, not on rectangles
      b->X = next(kWidth - b->Width);
      b->Y = next(kHeight - b->Height);
      b->VX = (next(41) - 20) / 10.0;
      b->VY = (next(41) - 20) / 10.0;
    }
  }

  void Frame(int32_t lag) {
    if (!draw_->CanDraw()) return;
    TSpriteEngine& e = *sprites_->Engine();
    if (!Paused) {
      sprites_->Move(lag);
      Touching = 0;
      for (int32_t i = 0; i < e.Count(); ++i) {
        auto* b = static_cast<TBall*>(e.Items(i));
        const bool before = b->Hit;
        b->Hit = false;
        b->Collide();
        Touching += b->Hit;
        if (b->Hit && !before) {
          ++Hits;
          hitSound_->Play(false);
          ++SoundsPlayed;
        }
      }
    }
    TDirectDrawSurface& back = *draw_->Surface();
    back.Fill(0);
    sprites_->Draw();
    TDirectDrawSurfaceCanvas& canvas = back.Canvas();
    canvas.Brush.Style = TBrushStyle::bsClear;
    canvas.Font.Color = TColor{0x00FFFF};
    canvas.TextOut(4, 4,
                   "FPS " + std::to_string(timer_->FrameRate()) + "  touching " +
                       std::to_string(Touching) + (Paused ? "  (paused)" : ""));
    canvas.Release();  // before the flip
    draw_->Flip();
  }

  TDXDraw* draw_;
  TDXImageList* images_;
  TDXSpriteEngine* sprites_;
  TDXSound* sound_;
  TDXWaveList* waves_;
  TDXTimer* timer_;
  TWaveCollectionItem* hitSound_ = nullptr;
};

TBounceForm* gForm = nullptr;

}  // namespace

int main(int argc, char** argv) {
  std::string script;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--script" && i + 1 < argc)
      script = argv[++i];
    else
      gAssets = a;
  }
  vd::RegisterSpriteClasses();
  vd::RegisterSoundsClasses();
  vd::Application().Title = "Bounce";
  if (!script.empty()) {
    vd::replay::TRunnerHooks hooks;
    hooks.Interval = [] { return gForm->Timer()->Interval(); };
    hooks.State = [](int64_t ticks) { return gForm->StateJson(ticks); };
    return vd::replay::RunScript(
        "bounce", script, [](vd::THeadlessBackend&) { vd::Application().CreateForm(gForm); },
        hooks);
  }
  vd::SetBackend(std::make_unique<vd::TSdlBackend>());
  vd::Application().CreateForm(gForm);
  vd::Application().Run();
  return vd::Application().ExitCode;
}
