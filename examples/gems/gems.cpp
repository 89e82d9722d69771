// gems: collect the gems on a meadow before the time runs out. Everything comes from plain
// files read at run time: the map (start and gems from its object layer, title and time
// from its properties), PNG pictures drawn translucent (a light under each gem, a shadow
// under the hero), a WAV and an Ogg Vorbis sound. With VALDRUNE_WATCH=1 a changed file is
// read again between frames: redraw hero.png or move a gem in the map and the game shows it.
//
//   gems [ASSETS] [--script FILE]     (ASSETS: the folder of gems.tmx and the rest)
//
// The arrow keys walk; Escape quits. With --script the game runs on the headless backend
// from a replay script, whose "state" lines write the state below as JSON.
#include <cstdio>
#include <memory>
#include <string>

#include "valdrune/backend/HeadlessBackend.h"
#include "valdrune/backend_sdl/BackendSdl.h"
#include "valdrune/dx/Display.h"
#include "valdrune/dx/Timer.h"
#include "valdrune/dxsound/SoundDevice.h"
#include "valdrune/images/DXDraws.h"
#include "valdrune/input/DXInput.h"
#include "valdrune/png/Registration.h"
#include "valdrune/runner/Runner.h"
#include "valdrune/sounds/DXSounds.h"
#include "valdrune/sounds/Registration.h"
#include "valdrune/sprite/DXSprite.h"
#include "valdrune/text/Canvas.h"
#include "valdrune/tiled/TiledMap.h"
#include "valdrune/tiled/TiledWatch.h"
#include "valdrune/window/Forms.h"
#include "valdrune/window/KeyCodes.h"

namespace {

using namespace vd;

constexpr int32_t kWidth = 480, kHeight = 320;  // the view: the whole map
constexpr int32_t kSpeed = 2;                   // pixels per tick along each axis
std::string gAssets = ".";

// A gem on the map, worth Value points; its light is drawn (and killed) with it.
class TGem : public TImageSprite {
 public:
  using TImageSprite::TImageSprite;
  int64_t Value = 1;
  TImageSprite* Light = nullptr;
};

// The hero: the last collision query tells which gems it touched and whether the map
// blocked it.
class THero : public TImageSprite {
 public:
  using TImageSprite::TImageSprite;
  bool Blocked = false;
  std::vector<TGem*> Touched;

  void Collided(TSprite* other, bool& /*done*/) override {
    if (auto* gem = dynamic_cast<TGem*>(other))
      Touched.push_back(gem);
    else
      Blocked = true;  // the map, where a cell blocks
  }
};

class TGemsForm : public TDXForm {
 public:
  explicit TGemsForm(TComponent* owner) : TDXForm(owner) {
    SetCaption("Gems");
    SetClientWidth(kWidth);
    SetClientHeight(kHeight);
    draw_ = new TDXDraw(this);  // owned by the form, like every component below
    draw_->SetParent(this);
    draw_->SetBounds(0, 0, kWidth, kHeight);
    images_ = new TDXImageList(this);
    sound_ = new TDXSound(this);
    waves_ = new TDXWaveList(this);
    sprites_ = new TDXSpriteEngine(this);
    input_ = new TDXInput(this);
    timer_ = new TDXTimer(this);
    timer_->SetInterval(20);
    timer_->OnTimer = TDXTimerEvent([this](TObject*, int32_t lag) { Frame(lag); });
    OnKeyDown = TKeyEvent([this](TObject*, uint16_t& key, TShiftState) {
      if (key == vk::Escape) Close();
    });

    draw_->Initialize();
    images_->SetDXDraw(draw_);
    sprites_->SetDXDraw(draw_);
    sound_->Initialize();  // plays silently when there is no sound card
    waves_->SetDXSound(sound_);
    // Pictures and sounds straight from their files, cut into patterns of the given size.
    TPictureCollection& pictures = *images_->Items();
    pictures.AddFromFile("hero", gAssets + "/hero.png", 32, 32);
    pictures.AddFromFile("gem", gAssets + "/gem.png", 16, 16);
    pictures.AddFromFile("light", gAssets + "/light.png");
    pictures.AddFromFile("shadow", gAssets + "/shadow.png");
    pickup_ = waves_->Items()->AddFromFile("pickup", gAssets + "/pickup.wav");
    pickup_->SetMaxPlayingCount(3);
    fanfare_ = waves_->Items()->AddFromFile("win", gAssets + "/win.ogg");
    // The map, read again when it or its tileset changes (VALDRUNE_WATCH=1): the round
    // then starts again on the new map.
    map_ = std::make_unique<tiled::TTiledMapWatch>(
        gAssets + "/gems.tmx", [this](const tiled::TTiledMap& map) { Build(map); });
  }

  int64_t Score = 0, Ticks = 0;
  int32_t Collected = 0, Total = 0;

  // The state a script's "state" line writes.
  std::string StateJson(int64_t ticks) const {
    char out[320];
    std::snprintf(out, sizeof out,
                  "{\"tick\": %lld, \"x\": %.1f, \"y\": %.1f, \"score\": %lld, \"collected\": %d, "
                  "\"total\": %d, \"won\": %s, \"lost\": %s, \"secondsLeft\": %lld, \"title\": "
                  "\"%s\", \"sprites\": %d}",
                  static_cast<long long>(ticks), hero_->X, hero_->Y, static_cast<long long>(Score),
                  Collected, Total, Won() ? "true" : "false", Lost() ? "true" : "false",
                  static_cast<long long>(SecondsLeft()), title_.c_str(),
                  sprites_->Engine()->AllCount());
    return out;
  }
  TDXTimer* Timer() const { return timer_; }

 private:
  bool Won() const { return Total > 0 && Collected == Total; }
  bool Lost() const { return !Won() && SecondsLeft() == 0; }
  int64_t SecondsLeft() const { return std::max<int64_t>(0, seconds_ - Ticks / 50); }

  // Builds the round from the map: its ground, then a sprite for every object.
  void Build(const tiled::TTiledMap& map) {
    TSpriteEngine& engine = *sprites_->Engine();
    engine.Clear();
    Score = Ticks = Collected = Total = 0;
    const auto* title = map.Properties.Find("title");
    title_ = title ? title->Text : "Gems";
    const auto* seconds = map.Properties.Find("seconds");
    seconds_ = seconds ? seconds->Int : 60;

    // The tileset's picture, by the name the map gives it, cut into the map's cells.
    const tiled::TTiledLayer& ground = map.Layer("Ground");
    const tiled::TTiledTileset& tileset = *tiled::LayerTileset(map, ground);
    TPictureCollection& pictures = *images_->Items();
    if (pictures.IndexOf(tiled::TilesetItemName(tileset)) < 0)
      pictures.AddFromFile(tiled::TilesetItemName(tileset), tileset.Image.string(),
                           tileset.TileWidth, tileset.TileHeight);
    auto* field = new TBackgroundSprite(&engine);  // owned by the engine, like all below
    tiled::FillBackground(map, ground, *field, &pictures, "collide");
    field->Collidable = true;  // a map blocks only when asked to
    field->SetZ(-1);

    for (const tiled::TTiledObject& o : map.ObjectLayer("Things").Objects) {
      if (o.Type == "start") {
        hero_ = new THero(&engine);
        hero_->SetImage(pictures.Find("hero"));
        hero_->X = o.X - 16;
        hero_->Y = o.Y - 16;
        hero_->SetZ(3);
        hero_->AnimCount = 4;
        hero_->AnimLooped = true;
        shadow_ = Decoration("shadow", TBlendMode::Blend, 160, 0);
      } else if (o.Type == "gem") {
        auto* gem = new TGem(&engine);
        gem->SetImage(pictures.Find("gem"));
        gem->X = o.X - 8;
        gem->Y = o.Y - 8;
        gem->SetZ(2);
        gem->AnimCount = 4;
        gem->AnimLooped = true;
        gem->AnimSpeed = 0.1;
        const auto* value = o.Properties.Find("value");
        gem->Value = value ? value->Int : 1;
        gem->Light = Decoration("light", TBlendMode::Add, 200, 1);
        gem->Light->X = o.X - 32;
        gem->Light->Y = o.Y - 32;
        ++Total;
      }
    }
    Follow();
  }

  // A sprite that only shows: never collides, mixed in with `mode` and `alpha`.
  TImageSprite* Decoration(const char* picture, TBlendMode mode, uint8_t alpha, int32_t z) {
    auto* s = new TImageSprite(sprites_->Engine());
    s->SetImage(images_->Items()->Find(picture));
    s->Collidable = false;
    s->SetBlendMode(mode);
    s->SetAlpha(alpha);
    s->SetZ(z);
    return s;
  }

  // The shadow under the hero's feet.
  void Follow() {
    shadow_->X = hero_->X + 2;
    shadow_->Y = hero_->Y + 26;
  }

  // Moves the hero by (dx, dy) unless the map blocks; picks up the gems it then touches.
  void Step(double dx, double dy) {
    hero_->X += dx;
    hero_->Y += dy;
    hero_->Blocked = false;
    hero_->Touched.clear();
    hero_->Collide();
    if (hero_->Blocked) {
      hero_->X -= dx;
      hero_->Y -= dy;
      return;
    }
    for (TGem* gem : hero_->Touched) {
      Score += gem->Value;
      ++Collected;
      gem->Collidable = false;  // touched once: the next step must not count it again
      gem->Dead();              // freed by RemoveDead after the movement pass
      gem->Light->Dead();
      pickup_->Play(false);
      if (Won()) fanfare_->Play(false);
    }
  }

  void Frame(int32_t lag) {
    if (!draw_->CanDraw()) return;
    input_->Update();
    const TDXInputStates s = input_->States;
    const int dx = s.Contains(StateRight) - s.Contains(StateLeft);
    const int dy = s.Contains(StateDown) - s.Contains(StateUp);
    const bool playing = !Won() && !Lost();
    for (int32_t i = 0; i < lag && playing; ++i, ++Ticks) {
      // Each axis on its own, so that a diagonal step slides along an obstacle.
      if (dx != 0) Step(dx * kSpeed, 0);
      if (dy != 0) Step(0, dy * kSpeed);
    }
    hero_->AnimSpeed = playing && (dx != 0 || dy != 0) ? 0.15 : 0;
    sprites_->Move(lag);
    sprites_->Engine()->RemoveDead();  // dead sprites stay drawn until this frees them
    Follow();

    TDirectDrawSurface& back = *draw_->Surface();
    back.Fill(0);
    sprites_->Draw();
    DrawHud(back.Canvas());
    draw_->Flip();
  }

  // The head-up display: a translucent band with the title, a gem per point still on the
  // map, the time as a bar, and the result in a box when the round ends.
  void DrawHud(TDirectDrawSurfaceCanvas& canvas) {
    canvas.Brush = TBrush{TColor{0x201008}, TBrushStyle::bsSolid, 160};
    canvas.FillRect(TRect{0, 0, kWidth, 24});
    canvas.Brush.Alpha = 255;
    canvas.Pen = TPen{TColor{0xFFFFFF}, 1, TPenStyle::psSolid};
    for (int32_t i = 0; i < Total; ++i) {  // filled: collected; outlined: still to find
      canvas.Brush.Style = i < Collected ? TBrushStyle::bsSolid : TBrushStyle::bsClear;
      canvas.Brush.Color = TColor{0x60E040};
      canvas.Ellipse(200 + i * 16, 6, 212 + i * 16, 18);
    }
    const int32_t bar = static_cast<int32_t>(120 * SecondsLeft() / std::max<int64_t>(1, seconds_));
    canvas.Brush.Style = TBrushStyle::bsSolid;
    canvas.Brush.Color = SecondsLeft() > 10 ? TColor{0x40C0F0} : TColor{0x2020E0};
    canvas.Rectangle(350, 7, 472, 17);
    canvas.FillRect(TRect{351, 8, 351 + bar, 16});
    canvas.Brush.Style = TBrushStyle::bsClear;
    canvas.Font.Color = TColor{0xFFFFFF};
    canvas.TextOut(6, 5, title_ + "  " + std::to_string(Score));
    if (Won() || Lost()) {
      canvas.Brush = TBrush{TColor{0x000000}, TBrushStyle::bsSolid, 140};
      canvas.Rectangle(140, 130, 340, 190);
      canvas.Brush.Style = TBrushStyle::bsClear;
      const std::string text = Won() ? "All gems found!" : "Out of time";
      canvas.TextOut(240 - canvas.TextWidth(text) / 2, 152, text);
    }
    canvas.Release();  // before the flip
  }

  TDXDraw* draw_;
  TDXImageList* images_;
  TDXSound* sound_;
  TDXWaveList* waves_;
  TDXSpriteEngine* sprites_;
  TDXInput* input_;
  TDXTimer* timer_;
  TWaveCollectionItem *pickup_ = nullptr, *fanfare_ = nullptr;
  THero* hero_ = nullptr;
  TImageSprite* shadow_ = nullptr;
  std::string title_;
  int64_t seconds_ = 60;
  std::unique_ptr<tiled::TTiledMapWatch> map_;
};

TGemsForm* gForm = nullptr;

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
  // Classes matter where pictures are made by name or extension: PNG files need the PNG
  // class registered before the first load.
  vd::RegisterPngClasses();
  vd::RegisterSoundsClasses();
  vd::Application().Title = "Gems";
  if (!script.empty()) {
    vd::replay::TRunnerHooks hooks;
    hooks.Interval = [] { return gForm->Timer()->Interval(); };
    hooks.State = [](int64_t ticks) { return gForm->StateJson(ticks); };
    return vd::replay::RunScript(
        "gems", script, [](vd::THeadlessBackend&) { vd::Application().CreateForm(gForm); }, hooks);
  }
  vd::SetBackend(std::make_unique<vd::TSdlBackend>());
  vd::Application().CreateForm(gForm);
  vd::Application().Run();
  return vd::Application().ExitCode;
}
