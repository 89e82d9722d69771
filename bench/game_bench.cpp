// Game speed: one tick of the demo scene against the 20-millisecond frame budget, and the
// time from the program's start to its first presented frame, on the headless backend.
//
// - game/tick: one whole tick of the frame timer with the scene built: the mouse moving
//   over the field (its event handled), input poll, scroll, movement pass with two soldiers
//   walking, one of them selected (so all nine overlay lines are drawn), drawing pass,
//   cursor, overlay and the flip to the headless window. The peer is the frame budget of
//   20 ms: "budget%" is the part of it a tick takes. Goal: under 2.5%. What the SDL window
//   adds to the flip is display_bench's present/sdl.
// - game/start: the main window read from its stored settings, its components loaded (the
//   display, the MIDI player with its sound font, the input), the archives and the scene of
//   FormCreate, then ticks until the first frame is presented. Goal: under 300 ms.
//
// The game's files come from the folder in VALDRUNE_ASSETS, else from the build's run folder
// (bin/../run); without them the benchmarks report an error and measure nothing.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "valdrune/backend/HeadlessBackend.h"
#include "valdrune/dx/Timer.h"
#include "valdrune/game/GameState.h"
#include "valdrune/game/Unit1.h"
#include "valdrune/input/DXInput.h"
#include "valdrune/sprite/DXSprite.h"
#include "valdrune/window/Forms.h"

namespace {

constexpr double kBudgetMs = 20.0;

// The headless backend the game runs on, made once.
vd::THeadlessBackend& Headless() {
  static vd::THeadlessBackend& backend = vd::UseHeadlessBackend();
  return backend;
}

std::filesystem::path AssetFolder() {
  if (const char* env = std::getenv("VALDRUNE_ASSETS")) return env;
  char exe[4096];
  const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return {};
  exe[n] = '\0';
  return std::filesystem::path(exe).parent_path().parent_path() / "run";
}

bool HasAssets(const std::filesystem::path& dir) {
  for (const char* f : {"Anim.DXG", "Curseurs.DXG", "SND1.dxw", "SFX/Track3.mid"})
    if (!std::filesystem::exists(dir / f)) return false;
  return true;
}

// Starts the game in the asset folder; false (with the reason in the state) when it cannot.
bool StartGame(benchmark::State& state) {
  const std::filesystem::path dir = AssetFolder();
  if (!HasAssets(dir)) {
    state.SkipWithError(("the game's files are not in " + dir.string()).c_str());
    return false;
  }
  std::filesystem::current_path(dir);
  vd::Application().Reset();
  Headless().ClearErrorBoxes();
  vd::Application().Title = "Dezuve_VoZ";
  vd::Application().CreateForm(vd::Form1);
  if (!vd::Form1 || !Headless().ErrorBoxes().empty()) {
    state.SkipWithError("the game did not start");
    return false;
  }
  vd::Form1->Show();
  return true;
}

void GameTick(benchmark::State& state) {
  if (!StartGame(state)) return;
  vd::TForm1& f = *vd::Form1;
  vd::TSpriteEngine& engine = *f.DXSpriteEngine1->Engine();
  // Two soldiers walk to and fro so that the movement pass collides and animates.
  auto* archer = dynamic_cast<vd::TSprite2*>(engine.Items(3));
  auto* grunt = dynamic_cast<vd::TSprite2*>(engine.Items(7));
  int64_t ticks = 0;
  const auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) {
    if (ticks++ % 100 == 0) {
      const bool out = (ticks / 100) % 2 == 0;
      for (vd::TSprite2* u : {archer, grunt}) {
        u->ActionKind = vd::TSprite2::ActWalkTo;
        u->TargetX = out ? 100 : 500;
        u->TargetY = u->Y;
      }
    }
    vd::SelectedSprite = archer;
    // The mouse sweeps the field, a new position every tick.
    Headless().InjectMouseMove(static_cast<int32_t>(50 + ticks * 7 % 500),
                               static_cast<int32_t>(40 + ticks * 3 % 500));
    vd::Application().ProcessMessages();
    f.DXTimer1Timer(nullptr, 0);
  }
  benchmark::DoNotOptimize(Headless().PresentCount());
  const double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  state.counters["budget%"] = 100.0 * ms / static_cast<double>(state.iterations()) / kBudgetMs;
  vd::Application().Reset();
}

void GameStart(benchmark::State& state) {
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    if (!StartGame(state)) return;
    vd::THeadlessBackend& hb = Headless();
    const int32_t before = hb.PresentCount();
    // Ticks until the display's first frame reaches the window.
    for (int i = 0; i < 100 && (hb.PresentCount() == before ||
                                vd::Form1->DXSpriteEngine1->Engine()->DrawCount() == 0);
         ++i) {
      hb.AdvanceTicks(vd::Form1->DXTimer1->Interval());
      vd::Application().Idle();
    }
    const auto t1 = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    state.PauseTiming();
    vd::Application().Reset();
    state.ResumeTiming();
  }
}

}  // namespace

BENCHMARK(GameTick)->Name("game/tick")->Unit(benchmark::kMicrosecond);
BENCHMARK(GameStart)
    ->Name("game/start")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

BENCHMARK_MAIN();
