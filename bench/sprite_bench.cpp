// The sprite engine's passes and tree operations against what a programmer would write
// instead on SDL2 or as a flat loop, on the same world: N animated 32 x 32 image sprites of
// mixed Z spread over four times the area of a 600 x 600 RGB565 surface.
//
// - Draw: the engine's drawing pass on one thread (culling every sprite, drawing the
//   visible ones in Z order with the colour key; also on four threads, beside it) against
//   a loop over the same sprites kept in drawing order that culls each and blits the
//   visible ones with SDL_BlitSurface, from one keyed RGB565 surface per pattern, with
//   SDL_RLEACCEL (the fast SDL path for keyed sprites) and without.
// - Move: the movement pass against a flat loop making the same animation update on an
//   array of sprite records, skipping the wrap while the position is inside the run, as
//   the engine does.
// - Collide: one collision query against a loop of SDL_HasIntersection over the same
//   rectangles, and against the same loop with the rectangle test written inline.
// - Create, RemoveDead, Clear: building N sprites, freeing a tenth of them marked dead (at
//   random, or among the newest), and clearing them all; their cost per sprite should
//   not grow with N.
//
// Runs 9 repetitions of each case, interleaved at random so that the load of the machine
// falls on ours and the peer alike, and prints medians, ratios and growth at the end.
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
#include "valdrune/images/DXDraws.h"
#include "valdrune/sprite/DXSprite.h"
#include "valdrune/test/FunctionPicture.h"

namespace {

using namespace vd;

constexpr int32_t kSurfaceSize = 600;
constexpr int32_t kFrames = 5;
constexpr int32_t kSize = 32;
constexpr int64_t kSizes[] = {1000, 10000, 100000};

// Five 32 x 32 frames side by side: a disc of a frame's own colour on black (the key).
uint32_t DiscPixel(int32_t x, int32_t y) {
  const int32_t frame = x / kSize, dx = x % kSize - 16, dy = y - 16;
  const bool inside = dx * dx + dy * dy <= 14 * 14 - frame * 8;
  return inside ? 0x2040C0u + static_cast<uint32_t>(frame) * 0x301000u : 0u;
}

// The display, the image item and SDL's copies of its patterns, shared by every world.
struct TAssets {
  TAssets() {
    display.AutoSize = false;
    display.SetSurfaceWidth(kSurfaceSize);
    display.SetSurfaceHeight(kSurfaceSize);
    display.Initialize();
    collection.Initialize(&display);
    item = static_cast<TPictureCollectionItem*>(collection.Add());
    item->Picture()->SetGraphic(
        std::make_unique<test::TFunctionPicture>(kSize * kFrames, kSize, DiscPixel));
    item->PatternWidth = kSize;
    item->PatternHeight = kSize;
    item->Restore();

    sdlDest =
        SDL_CreateRGBSurfaceWithFormat(0, kSurfaceSize, kSurfaceSize, 16, SDL_PIXELFORMAT_RGB565);
    // One SDL surface per pattern, the pattern's own pixels and key, as a programmer who
    // keeps keyed sprites in SDL would hold them.
    for (int32_t i = 0; i < item->PatternCount(); ++i)
      for (bool rle : {false, true}) {
        const TDirectDrawSurface& sheet = *item->PatternSurface(i);
        const TRect r = item->PatternRect(i);
        SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, r.Right - r.Left, r.Bottom - r.Top, 16,
                                                        SDL_PIXELFORMAT_RGB565);
        for (int32_t y = 0; y < s->h; ++y)
          std::memcpy(static_cast<uint8_t*>(s->pixels) + y * s->pitch,
                      static_cast<const uint8_t*>(sheet.ScanLine(r.Top + y)) + r.Left * 2,
                      static_cast<size_t>(s->w) * 2);
        SDL_SetColorKey(s, SDL_TRUE, sheet.ColorKey());
        SDL_SetSurfaceRLE(s, rle ? 1 : 0);
        SDL_BlitSurface(s, nullptr, sdlDest, nullptr);  // encodes the runs now, not when timed
        (rle ? patternsRle : patterns).push_back(s);
      }
  }
  ~TAssets() {
    for (SDL_Surface* s : patterns) SDL_FreeSurface(s);
    for (SDL_Surface* s : patternsRle) SDL_FreeSurface(s);
    SDL_FreeSurface(sdlDest);
    collection.Finalize();
    display.Finalize();
  }

  TDXDraw display{nullptr};
  TPictureCollection collection;
  TPictureCollectionItem* item = nullptr;
  std::vector<SDL_Surface*> patterns, patternsRle;
  SDL_Surface* sdlDest = nullptr;
};

TAssets& Assets() {
  static TAssets assets;
  return assets;
}

// Where the sprites of a world of N lie, in creation order.
struct TPlacement {
  std::vector<double> x, y, phase;
  std::vector<int32_t> z;
};

TPlacement Placement(int64_t n) {
  std::mt19937 random(12345);
  std::uniform_int_distribution<int32_t> place(-kSurfaceSize / 2, kSurfaceSize * 3 / 2 - 1);
  std::uniform_int_distribution<int32_t> layer(0, 3);
  std::uniform_real_distribution<double> phase(0, kFrames);
  TPlacement p;
  for (int64_t i = 0; i < n; ++i) {
    p.x.push_back(place(random));
    p.y.push_back(place(random));
    p.z.push_back(layer(random));
    p.phase.push_back(phase(random));
  }
  return p;
}

TImageSprite* MakeSprite(TSpriteEngine& engine, const TPlacement& p, size_t i) {
  auto* s = new TImageSprite(&engine);
  s->SetImage(Assets().item);
  s->X = p.x[i];
  s->Y = p.y[i];
  s->SetZ(p.z[i]);
  s->AnimCount = kFrames;
  s->AnimLooped = true;
  s->AnimSpeed = 0.2;
  s->AnimPos = p.phase[i];
  return s;
}

// A sprite as a programmer keeps it in a flat array: its place, size, order, animation
// and picture (64 bytes).
struct TFlatSprite {
  double X, Y;
  int32_t W, H, Z;
  bool Visible, AnimLooped;
  double AnimPos, AnimSpeed;
  int32_t AnimCount, AnimStart;
  SDL_Surface* Picture;
};

// One world of N sprites on the engine and the peers' copies of the same data.
struct TWorld {
  explicit TWorld(int64_t n) {
    TAssets& a = Assets();
    engine.SetSurface(a.display.Surface());
    engine.SetThreads(1);  // the one-thread pass; BM_Draw_EngineThreads asks for four
    const TPlacement p = Placement(n);
    for (size_t i = 0; i < p.x.size(); ++i) sprites.push_back(MakeSprite(engine, p, i));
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

    // The same sprites in drawing order, as a programmer keeps them sorted by Z.
    for (TSprite* s : *engine.DrawList()) {
      auto* is = static_cast<TImageSprite*>(s);
      drawOrder.push_back({is->X, is->Y, is->Width, is->Height, is->Z(), is->Visible,
                           is->AnimLooped, is->AnimPos, is->AnimSpeed, is->AnimCount, is->AnimStart,
                           nullptr});
    }
  }
  ~TWorld() { engine.Clear(); }

  TSpriteEngine engine{nullptr};
  std::vector<TImageSprite*> sprites;
  TImageSprite* origin = nullptr;
  std::vector<TFlatSprite> flat;
  std::vector<SDL_Rect> rects;
  SDL_Rect query{};
  std::vector<TFlatSprite> drawOrder;
};

TWorld& WorldOf(int64_t n) {
  static std::map<int64_t, std::unique_ptr<TWorld>> worlds;
  auto& w = worlds[n];
  if (!w) w = std::make_unique<TWorld>(n);
  return *w;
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

// The same pass copying on four threads, one band of the surface each.
void BM_Draw_EngineThreads(benchmark::State& state) {
  TWorld& w = WorldOf(state.range(0));
  w.engine.SetThreads(4);
  for (auto _ : state) {
    w.engine.Draw();
    benchmark::ClobberMemory();
  }
  w.engine.SetThreads(1);
  state.counters["drawn"] = w.engine.DrawCount();
}

// Culls each sprite against the surface and blits the visible ones with the pattern of
// their animation frame, in drawing order.
void DrawWithSdl(benchmark::State& state, bool rle) {
  TWorld& w = WorldOf(state.range(0));
  const std::vector<SDL_Surface*>& patterns = rle ? Assets().patternsRle : Assets().patterns;
  SDL_Surface* dest = Assets().sdlDest;
  int32_t drawn = 0;
  for (auto _ : state) {
    drawn = 0;
    for (const TFlatSprite& s : w.drawOrder) {
      if (!s.Visible) continue;
      SDL_Rect dst{static_cast<int>(s.X), static_cast<int>(s.Y), s.W, s.H};
      if (dst.x >= kSurfaceSize || dst.y >= kSurfaceSize || dst.x + dst.w <= 0 ||
          dst.y + dst.h <= 0)
        continue;
      const auto pattern = static_cast<size_t>(static_cast<int32_t>(s.AnimPos) + s.AnimStart);
      SDL_BlitSurface(patterns[pattern], nullptr, dest, &dst);
      ++drawn;
    }
    benchmark::ClobberMemory();
  }
  state.counters["drawn"] = drawn;
}
void BM_Draw_SdlRlePerPattern(benchmark::State& state) {
  DrawWithSdl(state, true);
}
void BM_Draw_SdlKeyedPerPattern(benchmark::State& state) {
  DrawWithSdl(state, false);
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
        if (a.AnimCount <= 0) {
          a.AnimPos = 0;
        } else if (!(a.AnimPos >= 0 && a.AnimPos < a.AnimCount)) {
          a.AnimPos -= a.AnimCount * std::trunc(a.AnimPos / a.AnimCount);
          if (a.AnimPos < 0) a.AnimPos += a.AnimCount;
          if (a.AnimPos >= a.AnimCount) a.AnimPos = 0;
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

void BM_Collide_InlineLoop(benchmark::State& state) {
  TWorld& w = WorldOf(state.range(0));
  int32_t hits = 0;
  for (auto _ : state) {
    const SDL_Rect q = w.query;
    hits = 0;
    for (const SDL_Rect& r : w.rects)
      hits += (q.x < r.x + r.w) & (q.x + q.w > r.x) & (q.y < r.y + r.h) & (q.y + q.h > r.y);
    benchmark::DoNotOptimize(hits);
  }
  state.counters["hits"] = hits;
}

// ---------------------------------------------------------------------------------------
// Tree operations

void BM_Tree_Create(benchmark::State& state) {
  const TPlacement p = Placement(state.range(0));
  TSpriteEngine engine(nullptr);
  for (auto _ : state) {
    for (size_t i = 0; i < p.x.size(); ++i) MakeSprite(engine, p, i);
    state.PauseTiming();
    engine.Clear();
    state.ResumeTiming();
  }
}

// Each round marks a tenth of the sprites dead and frees them; the freed ones are made
// again outside the timing. The tenth is taken at random over the whole tree, or among
// the newest sprites (bullets and sparks die young), whose memory is near and warm.
void RemoveDeadRounds(benchmark::State& state, bool newest) {
  const TPlacement p = Placement(state.range(0));
  TSpriteEngine engine(nullptr);
  std::vector<TSprite*> live;
  for (size_t i = 0; i < p.x.size(); ++i) live.push_back(MakeSprite(engine, p, i));
  std::mt19937 random(99);
  const size_t dead = live.size() / 10;
  for (auto _ : state) {
    state.PauseTiming();
    for (size_t k = 0; k < dead; ++k) {
      const size_t i = newest
                           ? live.size() - 1 - std::uniform_int_distribution<size_t>(0, 3)(random)
                           : std::uniform_int_distribution<size_t>(0, live.size() - 1)(random);
      live[i]->Dead();
      std::swap(live[i], live.back());
      live.pop_back();
    }
    state.ResumeTiming();
    engine.RemoveDead();
    state.PauseTiming();
    for (size_t k = 0; k < dead; ++k) live.push_back(MakeSprite(engine, p, k));
    state.ResumeTiming();
  }
}
void BM_Tree_RemoveDead(benchmark::State& state) {
  RemoveDeadRounds(state, false);
}
void BM_Tree_RemoveDeadNewest(benchmark::State& state) {
  RemoveDeadRounds(state, true);
}

// Makes the N sprites outside the timing, then times `freeAll` freeing them all.
template <class FreeAll>
void FreeAllRounds(benchmark::State& state, FreeAll freeAll) {
  const TPlacement p = Placement(state.range(0));
  TSpriteEngine engine(nullptr);
  for (auto _ : state) {
    state.PauseTiming();
    for (size_t i = 0; i < p.x.size(); ++i) MakeSprite(engine, p, i);
    state.ResumeTiming();
    freeAll(engine);
  }
}
void BM_Tree_Clear(benchmark::State& state) {
  FreeAllRounds(state, [](TSpriteEngine& engine) { engine.Clear(); });
}
// The way a game empties a list by hand: delete Items(0) until none is left (Clear frees
// from the back).
void BM_Tree_DeleteFirst(benchmark::State& state) {
  FreeAllRounds(state, [](TSpriteEngine& engine) {
    while (engine.Count() > 0) delete engine.Items(0);
  });
}

// ---------------------------------------------------------------------------------------
// Summary

// Keeps each case's median time per iteration (nanoseconds).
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
        single[name] = ns;
    }
  }
  // The median, or the single run when the case was not repeated; NaN when it did not run.
  double Time(const std::string& name, int64_t n) const {
    const std::string key = name + "/" + std::to_string(n);
    if (auto it = medians.find(key); it != medians.end()) return it->second;
    auto it = single.find(key);
    return it == single.end() ? NAN : it->second;
  }
  std::map<std::string, double> single, medians;
};

void PrintSummary(const TCollectingReporter& r) {
  std::printf("\nMedians in us; ratio = ours / peer\n");
  std::printf("%7s | %8s %8s %8s %6s %6s | %7s %7s %6s | %7s %7s %7s %6s %6s\n", "N", "draw",
              "SDL RLE", "SDL key", "/RLE", "/key", "move", "flat", "ratio", "collide", "SDL",
              "inline", "/SDL", "/inl");
  for (int64_t n : kSizes) {
    const double d = r.Time("BM_Draw_Engine", n), dr = r.Time("BM_Draw_SdlRlePerPattern", n),
                 dk = r.Time("BM_Draw_SdlKeyedPerPattern", n);
    const double m = r.Time("BM_Move_Engine", n), mf = r.Time("BM_Move_FlatLoop", n);
    const double c = r.Time("BM_Collide_Engine", n),
                 cs = r.Time("BM_Collide_SdlHasIntersection", n),
                 ci = r.Time("BM_Collide_InlineLoop", n);
    std::printf(
        "%7lld | %8.1f %8.1f %8.1f %6.2f %6.2f | %7.1f %7.1f %6.2f | %7.1f %7.1f %7.1f %6.2f "
        "%6.2f\n",
        static_cast<long long>(n), d / 1e3, dr / 1e3, dk / 1e3, d / dr, d / dk, m / 1e3, mf / 1e3,
        m / mf, c / 1e3, cs / 1e3, ci / 1e3, c / cs, c / ci);
  }
  std::printf(
      "goals: draw <= 1.0 x SDL RLE; move <= 1.5 x flat; collide <= 1.5 x SDL, <= 3 x inline\n");
  for (int64_t n : kSizes)
    std::printf("draw on 4 threads, N = %lld: %.1f us, %.2f x the one-thread pass\n",
                static_cast<long long>(n), r.Time("BM_Draw_EngineThreads", n) / 1e3,
                r.Time("BM_Draw_EngineThreads", n) / r.Time("BM_Draw_Engine", n));

  std::printf(
      "\nCost per sprite in ns (RemoveDead: per dead sprite), growth = at 100,000 / at 1,000\n");
  std::printf("%-12s %9s %9s %9s %7s\n", "case", "1,000", "10,000", "100,000", "growth");
  struct Row {
    const char* label;
    const char* name;
    double share;  // of N that the case handles
  } rows[] = {
      {"create", "BM_Tree_Create", 1.0},
      {"remove dead", "BM_Tree_RemoveDead", 0.1},
      {"  newest", "BM_Tree_RemoveDeadNewest", 0.1},
      {"clear", "BM_Tree_Clear", 1.0},
      {"delete first", "BM_Tree_DeleteFirst", 1.0},
      {"draw pass", "BM_Draw_Engine", 1.0},
      {"move pass", "BM_Move_Engine", 1.0},
      {"collide", "BM_Collide_Engine", 1.0},
  };
  for (const Row& row : rows) {
    double per[3];
    for (int i = 0; i < 3; ++i)
      per[i] = r.Time(row.name, kSizes[i]) / (static_cast<double>(kSizes[i]) * row.share);
    std::printf("%-12s %9.1f %9.1f %9.1f %7.2f\n", row.label, per[0], per[1], per[2],
                per[2] / per[0]);
  }
  std::printf("goal: create, remove dead and delete first growth <= 1.5\n");
}

void Sizes(benchmark::internal::Benchmark* b) {
  for (int64_t n : kSizes) b->Arg(n);
  b->Unit(benchmark::kMicrosecond);
}

BENCHMARK(BM_Draw_Engine)->Apply(Sizes);
BENCHMARK(BM_Draw_EngineThreads)->Apply(Sizes);
BENCHMARK(BM_Draw_SdlRlePerPattern)->Apply(Sizes);
BENCHMARK(BM_Draw_SdlKeyedPerPattern)->Apply(Sizes);
BENCHMARK(BM_Move_Engine)->Apply(Sizes);
BENCHMARK(BM_Move_FlatLoop)->Apply(Sizes);
BENCHMARK(BM_Collide_Engine)->Apply(Sizes);
BENCHMARK(BM_Collide_SdlHasIntersection)->Apply(Sizes);
BENCHMARK(BM_Collide_InlineLoop)->Apply(Sizes);
BENCHMARK(BM_Tree_Create)->Apply(Sizes);
BENCHMARK(BM_Tree_RemoveDead)->Apply(Sizes);
BENCHMARK(BM_Tree_RemoveDeadNewest)->Apply(Sizes);
BENCHMARK(BM_Tree_Clear)->Apply(Sizes);
BENCHMARK(BM_Tree_DeleteFirst)->Apply(Sizes);

}  // namespace

int main(int argc, char** argv) {
  // Defaults first, so that flags given on the command line win.
  std::vector<char*> args{argv[0]};
  std::string defaults[] = {"--benchmark_repetitions=9",
                            "--benchmark_enable_random_interleaving=true",
                            "--benchmark_report_aggregates_only=true", "--benchmark_min_time=0.1"};
  for (std::string& d : defaults) args.push_back(d.data());
  for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
  Assets();  // made first, so that it outlives the worlds that use it
  // The worlds are made before any case runs, as a game makes its scene before its frames,
  // and not in whatever memory the tree cases happened to free.
  for (int64_t n : kSizes) WorldOf(n);
  TCollectingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  PrintSummary(reporter);
  benchmark::Shutdown();
  return 0;
}
