// The sprite engine's three passes against what a programmer would write instead on SDL2,
// on the same world: N animated 32 x 32 image sprites of mixed Z spread over four times
// the area of a 600 x 600 RGB565 surface.
//
// - Draw: the engine's drawing pass (culling every sprite, drawing the visible ones in Z
//   order) against a flat loop of SDL_BlitSurface over the same visible sprites in the
//   same order, with and without SDL_RLEACCEL.
// - Move: the engine's movement pass against a flat loop making the same animation update
//   on an array of sprite records.
// - Collide: one collision query over the world against a flat loop of
//   SDL_HasIntersection over the same rectangles.
//
// After the runs it prints each ratio (ours / peer, the better SDL path for drawing) and
// how each pass's cost per sprite grows from N = 1,000 to N = 100,000.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "valdrune/dx/Display.h"
#include "valdrune/graphics/Picture.h"
#include "valdrune/graphics/Surface.h"
#include "valdrune/images/ImageList.h"
#include "valdrune/sprite/DXSprite.h"

namespace {

using namespace vd;

constexpr int32_t kSurfaceSize = 600;
constexpr int32_t kFrames = 5;
constexpr int32_t kSize = 32;

// Five 32 x 32 frames side by side: a disc of a frame's own colour on black (the key).
class TDiscFrames : public TGraphic {
 public:
  int32_t Width() const override { return kSize * kFrames; }
  int32_t Height() const override { return kSize; }
  void ReadData(TStream&) override {}
  void WriteData(TStream&) const override {}
  void ReadPixels(const TRect& rect, uint32_t* dst) const override {
    for (int32_t y = rect.Top; y < rect.Bottom; ++y)
      for (int32_t x = rect.Left; x < rect.Right; ++x) {
        const int32_t frame = x / kSize, dx = x % kSize - 16, dy = y - 16;
        const bool inside = dx * dx + dy * dy <= 14 * 14 - frame * 8;
        *dst++ = inside ? 0x2040C0u + static_cast<uint32_t>(frame) * 0x301000u : 0u;
      }
  }
};

// A sprite as a programmer keeps it in a flat array on SDL2: its place, size, order,
// animation and picture.
struct TFlatSprite {
  double X, Y;
  int32_t W, H, Z;
  bool Visible, AnimLooped;
  double AnimPos, AnimSpeed;
  int32_t AnimCount, AnimStart;
  SDL_Surface* Sheet;
};

struct TBlitJob {
  SDL_Rect Src;
  SDL_Rect Dst;
};

// One world of N sprites and the peers' copies of the same data.
struct TWorld {
  explicit TWorld(int32_t n) {
    display.AutoSize = false;
    display.SetSurfaceWidth(kSurfaceSize);
    display.SetSurfaceHeight(kSurfaceSize);
    display.Initialize();
    collection.Initialize(&display);
    item = static_cast<TPictureCollectionItem*>(collection.Add());
    item->Picture()->SetGraphic(std::make_unique<TDiscFrames>());
    item->PatternWidth = kSize;
    item->PatternHeight = kSize;
    item->Restore();
    engine.SetSurface(display.Surface());

    std::mt19937 random(12345);
    std::uniform_int_distribution<int32_t> place(-kSurfaceSize / 2, kSurfaceSize * 3 / 2 - 1);
    std::uniform_int_distribution<int32_t> layer(0, 3);
    std::uniform_real_distribution<double> phase(0, kFrames);
    sprites.reserve(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
      auto* s = new TImageSprite(&engine);
      s->SetImage(item);
      s->X = place(random);
      s->Y = place(random);
      s->SetZ(layer(random));
      s->AnimCount = kFrames;
      s->AnimLooped = true;
      s->AnimSpeed = 0.2;
      s->AnimPos = phase(random);
      sprites.push_back(s);
    }
    // The query starts from a sprite in the middle of the surface.
    origin = sprites.front();
    origin->X = 284;
    origin->Y = 284;

    for (TImageSprite* s : sprites)
      flat.push_back({s->X, s->Y, s->Width, s->Height, s->Z(), s->Visible, s->AnimLooped,
                      s->AnimPos, s->AnimSpeed, s->AnimCount, s->AnimStart, nullptr});
    for (TImageSprite* s : sprites) {
      if (s == origin) continue;
      const TRect r = s->BoundsRect();
      rects.push_back({r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top});
    }
    const TRect q = origin->BoundsRect();
    query = {q.Left, q.Top, q.Right - q.Left, q.Bottom - q.Top};

    // The visible sprites in drawing order, as the engine draws them.
    for (TSprite* s : *engine.DrawList()) {
      auto* is = static_cast<TImageSprite*>(s);
      if (!OverlapRect(is->BoundsRect(), engine.SurfaceRect())) continue;
      const TRect src = item->PatternRect(is->DrawPatternIndex());
      const TRect at = is->DrawRect();
      jobs.push_back({{src.Left, src.Top, src.Right - src.Left, src.Bottom - src.Top},
                      {at.Left, at.Top, kSize, kSize}});
    }

    // SDL's copies of the pattern sheet (plain and run-length keyed) and of the surface.
    const TDirectDrawSurface& sheet = *item->PatternSurface(0);
    auto makeSheet = [&](bool rle) {
      SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, sheet.Width(), sheet.Height(), 16,
                                                      SDL_PIXELFORMAT_RGB565);
      for (int32_t y = 0; y < sheet.Height(); ++y)
        std::memcpy(static_cast<uint8_t*>(s->pixels) + y * s->pitch, sheet.ScanLine(y),
                    static_cast<size_t>(sheet.Width()) * 2);
      SDL_SetColorKey(s, SDL_TRUE, sheet.ColorKey());
      SDL_SetSurfaceRLE(s, rle ? 1 : 0);
      return s;
    };
    sdlSheet = makeSheet(false);
    sdlSheetRle = makeSheet(true);
    for (TFlatSprite& f : flat) f.Sheet = sdlSheet;
    sdlDest =
        SDL_CreateRGBSurfaceWithFormat(0, kSurfaceSize, kSurfaceSize, 16, SDL_PIXELFORMAT_RGB565);
  }
  ~TWorld() {
    SDL_FreeSurface(sdlSheet);
    SDL_FreeSurface(sdlSheetRle);
    SDL_FreeSurface(sdlDest);
    engine.Clear();
    collection.Finalize();
    display.Finalize();
  }

  TDXDraw display{nullptr};
  TPictureCollection collection;
  TPictureCollectionItem* item = nullptr;
  TSpriteEngine engine{nullptr};
  std::vector<TImageSprite*> sprites;
  TImageSprite* origin = nullptr;
  std::vector<TFlatSprite> flat;
  std::vector<SDL_Rect> rects;
  SDL_Rect query{};
  std::vector<TBlitJob> jobs;
  SDL_Surface* sdlSheet = nullptr;
  SDL_Surface* sdlSheetRle = nullptr;
  SDL_Surface* sdlDest = nullptr;
};

TWorld& WorldOf(int64_t n) {
  static std::map<int64_t, std::unique_ptr<TWorld>> worlds;
  auto& w = worlds[n];
  if (!w) w = std::make_unique<TWorld>(static_cast<int32_t>(n));
  return *w;
}

void Sizes(benchmark::internal::Benchmark* b) {
  b->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
}

// ---------------------------------------------------------------------------------------
// Drawing

void BM_Draw_Engine(benchmark::State& state) {
  TWorld& w = WorldOf(state.range(0));
  for (auto _ : state) {
    w.engine.Draw();
    benchmark::ClobberMemory();
  }
  state.counters["drawn"] = w.engine.DrawCount();
}

void DrawWithSdl(benchmark::State& state, bool rle) {
  TWorld& w = WorldOf(state.range(0));
  SDL_Surface* sheet = rle ? w.sdlSheetRle : w.sdlSheet;
  for (auto _ : state) {
    for (const TBlitJob& job : w.jobs) {
      SDL_Rect src = job.Src, dst = job.Dst;  // SDL writes the clipped rectangle back
      SDL_BlitSurface(sheet, &src, w.sdlDest, &dst);
    }
    benchmark::ClobberMemory();
  }
  state.counters["drawn"] = static_cast<double>(w.jobs.size());
}
void BM_Draw_SdlBlit(benchmark::State& state) {
  DrawWithSdl(state, false);
}
void BM_Draw_SdlBlitRle(benchmark::State& state) {
  DrawWithSdl(state, true);
}

// ---------------------------------------------------------------------------------------
// Movement

void BM_Move_Engine(benchmark::State& state) {
  TWorld& w = WorldOf(state.range(0));
  for (auto _ : state) {
    w.engine.Move(1);
    benchmark::ClobberMemory();
  }
}

void BM_Move_FlatLoop(benchmark::State& state) {
  TWorld& w = WorldOf(state.range(0));
  const int32_t moveCount = 1;
  for (auto _ : state) {
    for (TFlatSprite& a : w.flat) {
      a.AnimPos += moveCount * a.AnimSpeed;
      if (a.AnimLooped) {
        if (a.AnimCount > 0) {
          a.AnimPos -= a.AnimCount * std::trunc(a.AnimPos / a.AnimCount);
          if (a.AnimPos < 0) a.AnimPos += a.AnimCount;
        } else {
          a.AnimPos = 0;
        }
      } else {
        if (a.AnimPos >= a.AnimCount) a.AnimPos = a.AnimCount - 1, a.AnimSpeed = 0;
        if (a.AnimPos < 0) a.AnimPos = 0, a.AnimSpeed = 0;
      }
    }
    benchmark::ClobberMemory();
  }
}

// ---------------------------------------------------------------------------------------
// Collision

void BM_Collide_Engine(benchmark::State& state) {
  TWorld& w = WorldOf(state.range(0));
  int32_t hits = 0;
  for (auto _ : state) {
    hits = w.origin->Collide();
    benchmark::DoNotOptimize(hits);
  }
  state.counters["hits"] = hits;
}

void BM_Collide_SdlHasIntersection(benchmark::State& state) {
  TWorld& w = WorldOf(state.range(0));
  int32_t hits = 0;
  for (auto _ : state) {
    hits = 0;
    for (const SDL_Rect& r : w.rects) hits += SDL_HasIntersection(&w.query, &r) ? 1 : 0;
    benchmark::DoNotOptimize(hits);
  }
  state.counters["hits"] = hits;
}

BENCHMARK(BM_Draw_Engine)->Apply(Sizes);
BENCHMARK(BM_Draw_SdlBlit)->Apply(Sizes);
BENCHMARK(BM_Draw_SdlBlitRle)->Apply(Sizes);
BENCHMARK(BM_Move_Engine)->Apply(Sizes);
BENCHMARK(BM_Move_FlatLoop)->Apply(Sizes);
BENCHMARK(BM_Collide_Engine)->Apply(Sizes);
BENCHMARK(BM_Collide_SdlHasIntersection)->Apply(Sizes);

// ---------------------------------------------------------------------------------------
// Ratios

// Keeps each benchmark's time per iteration (nanoseconds) for the summary: the median
// when it was repeated, else its one run.
class TCollectingReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.error_occurred) continue;
      const double ns =
          r.GetAdjustedRealTime() * (r.time_unit == benchmark::kMicrosecond ? 1e3 : 1.0);
      const std::string name = r.run_name.function_name + "/" + r.run_name.args;
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median")
        medians[name] = ns;
      else if (r.run_type == Run::RT_Iteration)
        times[name] = ns;
    }
  }
  double Time(const std::string& name, int64_t n) const {
    const std::string key = name + "/" + std::to_string(n);
    if (auto it = medians.find(key); it != medians.end()) return it->second;
    auto it = times.find(key);
    return it == times.end() ? NAN : it->second;
  }
  std::map<std::string, double> times, medians;
};

void PrintSummary(const TCollectingReporter& r) {
  const int64_t sizes[] = {1000, 10000, 100000};
  std::printf("\nRatios (ours / peer; goal: draw <= 1.0, move <= 1.5, collide <= 1.5)\n");
  std::printf("%8s %8s %8s %8s\n", "N", "draw", "move", "collide");
  for (int64_t n : sizes) {
    const double peerDraw = std::min(r.Time("BM_Draw_SdlBlit", n), r.Time("BM_Draw_SdlBlitRle", n));
    std::printf("%8lld %8.2f %8.2f %8.2f\n", static_cast<long long>(n),
                r.Time("BM_Draw_Engine", n) / peerDraw,
                r.Time("BM_Move_Engine", n) / r.Time("BM_Move_FlatLoop", n),
                r.Time("BM_Collide_Engine", n) / r.Time("BM_Collide_SdlHasIntersection", n));
  }
  std::printf("\nGrowth of the cost per sprite, N = 100,000 against N = 1,000 (goal <= 1.5)\n");
  for (const char* pass : {"BM_Draw_Engine", "BM_Move_Engine", "BM_Collide_Engine"}) {
    const double small = r.Time(pass, 1000) / 1000, large = r.Time(pass, 100000) / 100000;
    std::printf("%-20s %7.2f ns -> %7.2f ns per sprite: %5.2f\n", pass, small, large,
                large / small);
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  TCollectingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  PrintSummary(reporter);
  benchmark::Shutdown();
  return 0;
}
