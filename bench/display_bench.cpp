// The present path: the display's Flip (the 600 x 600 back surface uploaded into its place
// in the window's 800 x 600 texture, the texture presented) against what a
// programmer would write on SDL2 directly (SDL_UpdateTexture of the same 600 x 600 pixels
// into an 800 x 600 RGB565 streaming texture, then clear, copy, present), in the same run
// on the same video driver; and the headless present (the back surface copied into the
// read-back picture of the window) against memcpy of the same bytes.
//
// SDL runs on its offscreen video driver unless SDL_VIDEODRIVER names another, so the
// figures do not depend on a display. After the runs a table gives our time divided by the
// peer's (below 1.0 we are faster).
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "valdrune/backend/HeadlessBackend.h"
#include "valdrune/backend_sdl/BackendSdl.h"
#include "valdrune/dx/Display.h"
#include "valdrune/graphics/Surface.h"
#include "valdrune/window/Forms.h"

namespace {

using namespace vd;

// A main window as the game has it: the display at (0, 0) and a side panel beside it.
struct TScene {
  std::unique_ptr<TForm> form;
  TDXDraw* draw = nullptr;

  TScene() {
    form = std::make_unique<TForm>(nullptr);
    form->SetBounds(192, 83, 792, 573);
    draw = new TDXDraw(form.get());
    draw->SetParent(form.get());
    draw->Options = {TDXDrawOption::doFullScreen};
    draw->Initialize();
    form->Show();
    form->UpdateWindow();
    TDirectDrawSurface& back = *draw->Surface();
    for (int32_t y = 0; y < back.Height(); ++y)
      for (int32_t x = 0; x < back.Width(); ++x)
        back.SetPixel(x, y, static_cast<uint32_t>((x * 7 + y * 13) & 0xFFFF));
  }
};

void PresentOurs(benchmark::State& state) {
  SetBackend(std::make_unique<TSdlBackend>());
  {
    TScene scene;
    if (!scene.draw->Initialized()) {
      state.SkipWithError("no window");
      return;
    }
    for (auto _ : state) scene.draw->Flip();
  }
  UseHeadlessBackend();
  state.SetItemsProcessed(state.iterations() * 600 * 600);
}

void PresentSdl(benchmark::State& state) {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    state.SkipWithError(SDL_GetError());
    return;
  }
  SDL_Window* window = SDL_CreateWindow("peer", 0, 0, 800, 600, SDL_WINDOW_FULLSCREEN_DESKTOP);
  SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, 0) : nullptr;
  SDL_Texture* texture = renderer ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB565,
                                                      SDL_TEXTUREACCESS_STREAMING, 800, 600)
                                  : nullptr;
  if (texture) {
    SDL_RenderSetLogicalSize(renderer, 800, 600);
    std::vector<uint16_t> back(600 * 600);
    for (int y = 0; y < 600; ++y)
      for (int x = 0; x < 600; ++x)
        back[static_cast<size_t>(y * 600 + x)] = static_cast<uint16_t>(x * 7 + y * 13);
    const SDL_Rect r{0, 0, 600, 600};
    for (auto _ : state) {
      SDL_UpdateTexture(texture, &r, back.data(), 600 * 2);
      SDL_RenderClear(renderer);
      SDL_RenderCopy(renderer, texture, nullptr, nullptr);
      SDL_RenderPresent(renderer);
    }
    state.SetItemsProcessed(state.iterations() * 600 * 600);
  } else {
    state.SkipWithError(SDL_GetError());
  }
  if (texture) SDL_DestroyTexture(texture);
  if (renderer) SDL_DestroyRenderer(renderer);
  if (window) SDL_DestroyWindow(window);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// The other way SDL offers: the window's own framebuffer (no renderer), the frame blitted
// into the window surface and only its rows sent to the screen.
void PresentSdlFramebuffer(benchmark::State& state) {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    state.SkipWithError(SDL_GetError());
    return;
  }
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  SDL_Window* window = SDL_CreateWindow("peer", 0, 0, 800, 600, SDL_WINDOW_FULLSCREEN_DESKTOP);
  SDL_Surface* screen = window ? SDL_GetWindowSurface(window) : nullptr;
  SDL_Surface* back =
      screen ? SDL_CreateRGBSurfaceWithFormat(0, 600, 600, 16, SDL_PIXELFORMAT_RGB565) : nullptr;
  if (back) {
    for (int y = 0; y < 600; ++y)
      for (int x = 0; x < 600; ++x)
        static_cast<uint16_t*>(back->pixels)[y * back->pitch / 2 + x] =
            static_cast<uint16_t>(x * 7 + y * 13);
    SDL_Rect r{0, 0, 600, 600};
    for (auto _ : state) {
      SDL_Rect d = r;
      SDL_BlitSurface(back, nullptr, screen, &d);
      SDL_UpdateWindowSurfaceRects(window, &r, 1);
    }
    state.SetItemsProcessed(state.iterations() * 600 * 600);
  } else {
    state.SkipWithError(SDL_GetError());
  }
  if (back) SDL_FreeSurface(back);
  if (window) SDL_DestroyWindow(window);
  SDL_ResetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION);
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void PresentHeadless(benchmark::State& state) {
  THeadlessBackend& headless = UseHeadlessBackend();
  TScene scene;
  for (auto _ : state) {
    scene.draw->Flip();
    benchmark::DoNotOptimize(headless.Screen().Bits());
  }
  state.SetItemsProcessed(state.iterations() * 600 * 600);
}

// The same bytes moved once, row by row (into the read-back copy of the window).
void PresentMemcpy(benchmark::State& state) {
  std::vector<uint8_t> back(600 * 600 * 2, 1), screen(800 * 600 * 2);
  for (auto _ : state) {
    for (int y = 0; y < 600; ++y)
      std::memcpy(&screen[static_cast<size_t>(y) * 1600], &back[static_cast<size_t>(y) * 1200],
                  1200);
    benchmark::DoNotOptimize(screen.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * 600 * 600);
}

class Collector : public benchmark::ConsoleReporter {
 public:
  // With repetitions the median stands for the benchmark.
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      if (r.error_occurred) continue;
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median")
        medians[r.run_name.str()] = r.GetAdjustedRealTime();
      else if (r.run_type == Run::RT_Iteration)
        times[r.benchmark_name()] = r.GetAdjustedRealTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> Times() const {
    std::map<std::string, double> t = times;
    for (const auto& [k, v] : medians) t[k] = v;
    return t;
  }
  std::map<std::string, double> medians;
  std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  benchmark::RegisterBenchmark("present/sdl/ours", PresentOurs);
  benchmark::RegisterBenchmark("present/sdl/peer", PresentSdl);
  benchmark::RegisterBenchmark("present/sdl/framebuffer_peer", PresentSdlFramebuffer);
  benchmark::RegisterBenchmark("present/headless/ours", PresentHeadless);
  benchmark::RegisterBenchmark("present/headless/memcpy", PresentMemcpy);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  Collector collector;
  benchmark::RunSpecifiedBenchmarks(&collector);

  const auto t = collector.Times();
  const char* forced = std::getenv("VALDRUNE_PRESENT");
  std::printf("\nvideo driver: %s, VALDRUNE_PRESENT: %s\n", std::getenv("SDL_VIDEODRIVER"),
              forced ? forced : "(unset)");
  std::printf("%-24s %10s %10s %7s\n", "present (us)", "ours", "peer", "ratio");
  const std::pair<const char*, const char*> rows[] = {
      {"sdl, renderer peer", "present/sdl/peer"},
      {"sdl, framebuffer peer", "present/sdl/framebuffer_peer"},
      {"headless, memcpy peer", "present/headless/memcpy"}};
  for (const auto& [label, peer] : rows) {
    const std::string ours = label[0] == 's' ? "present/sdl/ours" : "present/headless/ours";
    if (!t.count(ours) || !t.count(peer)) continue;
    std::printf("%-24s %10.1f %10.1f %7.2f\n", label, t.at(ours) / 1000, t.at(peer) / 1000,
                t.at(ours) / t.at(peer));
  }
  return 0;
}
