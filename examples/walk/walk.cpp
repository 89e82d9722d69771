// walk: a soldier walks over a map drawn in the Tiled editor. The map is a background
// sprite whose cells block where the tileset marks a tile "collide"; the view scrolls to
// keep the soldier in sight.
//
//   walk [ASSETS] [--script FILE]
//
// ASSETS is the folder holding walk.tmx (with tiles.tsx and tiles.png), walk.dxg (the
// tileset packed by `assettool map`) and Anim.DXG (the soldier); the build puts them all
// in the example's build folder, the default is the working directory. The arrow keys (or
// the keypad, H J K L, a joystick) walk; Escape quits. With --script the game runs on the
// headless backend from a replay script; its "state" lines write the state below as JSON.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>

#include "valdrune/backend/HeadlessBackend.h"
#include "valdrune/backend_sdl/BackendSdl.h"
#include "valdrune/dx/Display.h"
#include "valdrune/dx/Timer.h"
#include "valdrune/graphics/Surface.h"
#include "valdrune/images/DXDraws.h"
#include "valdrune/input/DXInput.h"
#include "valdrune/runner/Runner.h"
#include "valdrune/sprite/DXSprite.h"
#include "valdrune/sprite/Registration.h"
#include "valdrune/text/Canvas.h"
#include "valdrune/tiled/TiledMap.h"
#include "valdrune/tiled/TiledWatch.h"
#include "valdrune/window/Forms.h"
#include "valdrune/window/KeyCodes.h"

namespace {

using namespace vd;

constexpr int32_t kWidth = 480, kHeight = 320;  // the view, in pixels
constexpr int32_t kSpeed = 2;                   // pixels per tick along each axis
std::string gAssets = ".";

// The walking soldier: remembers whether the last collision query hit the map.
class TSoldier : public TImageSprite {
 public:
  using TImageSprite::TImageSprite;
  bool Hit = false;

  void Collided(TSprite* /*other*/, bool& done) override {
    Hit = true;
    done = true;
  }
};

// The first pattern of the walk cycle facing (dx, dy), each -1, 0 or 1: the soldier's
// picture holds five patterns per direction, clockwise from up.
int32_t WalkStart(int dx, int dy) {
  static const int32_t kStart[3][3] = {{35, 30, 25}, {0, -1, 20}, {5, 10, 15}};
  return kStart[dx + 1][dy + 1];
}

class TWalkForm : public TDXForm {
 public:
  explicit TWalkForm(TComponent* owner) : TDXForm(owner) {
    SetCaption("Walk");
    SetClientWidth(kWidth);
    SetClientHeight(kHeight);
    draw_ = new TDXDraw(this);  // owned by the form, like every component below
    draw_->SetParent(this);
    draw_->SetBounds(0, 0, kWidth, kHeight);
    images_ = new TDXImageList(this);  // the soldier
    tiles_ = new TDXImageList(this);   // the map's tileset
    sprites_ = new TDXSpriteEngine(this);
    input_ = new TDXInput(this);
    timer_ = new TDXTimer(this);
    timer_->SetInterval(20);
    timer_->OnTimer = TDXTimerEvent([this](TObject*, int32_t lag) { Frame(lag); });
    OnKeyDown = TKeyEvent([this](TObject*, uint16_t& key, TShiftState) {
      if (key == vk::Escape) Close();
    });

    draw_->Initialize();  // opens the window and makes the back surface
    images_->SetDXDraw(draw_);
    tiles_->SetDXDraw(draw_);
    sprites_->SetDXDraw(draw_);
    images_->Items()->LoadFromFile(gAssets + "/Anim.DXG");
    tiles_->Items()->LoadFromFile(gAssets + "/walk.dxg");
    MakeSprites();
  }

  int64_t Walked = 0;      // pixels walked
  int64_t Blocked = 0;     // steps a blocking cell stopped
  int32_t BlockTile = -1;  // the tile of the cell that stopped the last blocked step

  // The state a script's "state" line writes.
  std::string StateJson(int64_t ticks) const {
    const TSpriteEngine& e = *sprites_->Engine();
    char out[320];
    std::snprintf(out, sizeof out,
                  "{\"tick\": %lld, \"x\": %.1f, \"y\": %.1f, \"walked\": %lld, "
                  "\"blocked\": %lld, \"blockTile\": %d, \"scrollX\": %.1f, "
                  "\"scrollY\": %.1f, \"pattern\": %d, \"mapWidth\": %d, \"mapHeight\": %d}",
                  static_cast<long long>(ticks), soldier_->X, soldier_->Y,
                  static_cast<long long>(Walked), static_cast<long long>(Blocked), BlockTile, -e.X,
                  -e.Y, soldier_->DrawPatternIndex(), field_->MapWidth(), field_->MapHeight());
    return out;
  }
  TDXTimer* Timer() const { return timer_; }

 private:
  void MakeSprites() {
    field_ = new TBackgroundSprite(sprites_->Engine());  // owned by the engine
    // Read again, between frames, when walk.tmx or its tileset changes (VALDRUNE_WATCH=1).
    map_ = std::make_unique<tiled::TTiledMapWatch>(
        gAssets + "/walk.tmx", [this](const tiled::TTiledMap& m) {
          tiled::FillBackground(m, m.Layer("Ground"), *field_, tiles_->Items(), "collide");
        });
    const tiled::TTiledMap& map = map_->Map();
    field_->Collidable = true;  // a map blocks only when asked to
    field_->SetZ(-1);

    soldier_ = new TSoldier(sprites_->Engine());
    soldier_->SetImage(images_->Items()->Find("Archer2"));
    soldier_->X = 3 * map.TileWidth;
    soldier_->Y = 10 * map.TileHeight;
    soldier_->AnimCount = 5;
    soldier_->AnimLooped = true;
    soldier_->AnimStart = WalkStart(1, 0);
    Follow();
  }

  // Moves the soldier by (dx, dy) pixels unless a blocking cell is in the way.
  bool Step(double dx, double dy) {
    soldier_->X += dx;
    soldier_->Y += dy;
    soldier_->Hit = false;
    if (soldier_->Collide() == 0) return true;
    BlockTile = BlockingTile();
    soldier_->X -= dx;
    soldier_->Y -= dy;
    ++Blocked;
    return false;
  }

  // The tile of the first blocking cell under the soldier's rectangle, or -1.
  int32_t BlockingTile() const {
    const TRect r = soldier_->BoundsRect();
    const int32_t cw = field_->Width / field_->MapWidth(),
                  ch = field_->Height / field_->MapHeight();
    const double ox = field_->WorldX(), oy = field_->WorldY();
    for (int32_t y = static_cast<int32_t>((r.Top - oy) / ch); y * ch + oy < r.Bottom; ++y)
      for (int32_t x = static_cast<int32_t>((r.Left - ox) / cw); x * cw + ox < r.Right; ++x)
        if (field_->CollisionMap(x, y)) return field_->Chips(x, y);
    return -1;
  }

  // Scrolls the world so that the soldier stays in the middle of the view, without
  // showing anything past the map's edges.
  void Follow() {
    TSpriteEngine& e = *sprites_->Engine();
    const double cx = soldier_->X + soldier_->Width / 2.0 - kWidth / 2.0;
    const double cy = soldier_->Y + soldier_->Height / 2.0 - kHeight / 2.0;
    e.X = -std::clamp(cx, 0.0, static_cast<double>(field_->Width - kWidth));
    e.Y = -std::clamp(cy, 0.0, static_cast<double>(field_->Height - kHeight));
  }

  void Frame(int32_t lag) {
    if (!draw_->CanDraw()) return;
    input_->Update();
    const TDXInputStates s = input_->States;
    const int dx = s.Contains(StateRight) - s.Contains(StateLeft);
    const int dy = s.Contains(StateDown) - s.Contains(StateUp);
    if (dx != 0 || dy != 0) {
      soldier_->AnimStart = WalkStart(dx, dy);
      for (int32_t i = 0; i < lag; ++i) {
        // Each axis on its own, so that a diagonal step slides along an obstacle.
        if (dx != 0 && Step(dx * kSpeed, 0)) Walked += kSpeed;
        if (dy != 0 && Step(0, dy * kSpeed)) Walked += kSpeed;
      }
    }
    soldier_->AnimSpeed = dx != 0 || dy != 0 ? 0.2 : 0;
    if (soldier_->AnimSpeed == 0) soldier_->AnimPos = 0;  // standing: the first pattern
    sprites_->Move(lag);                                  // the walk animation
    Follow();

    TDirectDrawSurface& back = *draw_->Surface();
    back.Fill(0);
    sprites_->Draw();
    TDirectDrawSurfaceCanvas& canvas = back.Canvas();
    canvas.Brush.Style = TBrushStyle::bsClear;
    canvas.Font.Color = TColor{0xFFFFFF};
    canvas.TextOut(4, 4,
                   "cell " + std::to_string(static_cast<int>(soldier_->X) / 32) + ", " +
                       std::to_string(static_cast<int>(soldier_->Y) / 32) + "  walked " +
                       std::to_string(Walked) + "  blocked " + std::to_string(Blocked));
    canvas.Release();  // before the flip
    draw_->Flip();
  }

  TDXDraw* draw_;
  TDXImageList* images_;
  TDXImageList* tiles_;
  TDXSpriteEngine* sprites_;
  TDXInput* input_;
  TDXTimer* timer_;
  TBackgroundSprite* field_ = nullptr;
  std::unique_ptr<tiled::TTiledMapWatch> map_;
  TSoldier* soldier_ = nullptr;
};

TWalkForm* gForm = nullptr;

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
  vd::Application().Title = "Walk";
  if (!script.empty()) {
    vd::replay::TRunnerHooks hooks;
    hooks.Interval = [] { return gForm->Timer()->Interval(); };
    hooks.State = [](int64_t ticks) { return gForm->StateJson(ticks); };
    return vd::replay::RunScript(
        "walk", script, [](vd::THeadlessBackend&) { vd::Application().CreateForm(gForm); }, hooks);
  }
  vd::SetBackend(std::make_unique<vd::TSdlBackend>());
  vd::Application().CreateForm(gForm);
  vd::Application().Run();
  return vd::Application().ExitCode;
}
