// The bunnymark: N bouncing, animated, colour-keyed 32 x 32 sprites from one sheet, Z 0 to
// 3, on an 800 x 600 RGB565 frame. One frame is the movement, the clear, the drawing and
// the present copy (the frame copied out, as a window's framebuffer takes it).
//
// Three programs (the engine in four forms) make the same frames from the same world:
//
// - the engine: image sprites under an engine (their bounce in the program's own loop over
//   them, the animation in the engine's movement pass), its drawing pass on one thread and
//   on the engine's threads, with its skip of hidden copies and without it;
// - SDL2 surfaces: an array of sprite records kept in drawing order, one RLE surface per
//   pattern, SDL_BlitSurface each, SDL_FillRect to clear (what an expert writes with SDL's
//   blitter for keyed sprites);
// - SDL2's software renderer (SDL_CreateSoftwareRenderer on the frame, one texture made
//   from the keyed sheet, SDL_RenderCopy per sprite).
//
// After a fixed number of frames the frames of all of them are compared pixel for pixel. Then the
// frame time at fixed N (Google Benchmark, interleaved, medians) and the N that keeps a
// frame within 20 ms, found by a search on each program's median frame time.
//
// Flags beside Google Benchmark's: --no_search, --search_rounds=R (3), --search_programs=
// digits of the programs to search (0 engine on 1 thread, 1 engine on 4, 2 SDL2 surfaces,
// 3 SDL2 renderer, 4 and 5 the engine on 1 and 4 threads without the skip of hidden copies;
// all by default), so that one-thread figures can come from a run pinned to one core and
// the threaded ones from a run on four.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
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

constexpr int32_t kWidth = 800, kHeight = 600;
constexpr int32_t kSize = 32, kFrames = 8;
constexpr double kBudgetNs = 20e6;  // one frame at 50 frames per second
constexpr int32_t kThreads = 4;

// Eight 32 x 32 frames side by side: a bunny (a body and two ears that change with the
// frame) on fuchsia, the key.
uint32_t BunnyPixel(int32_t x, int32_t y) {
  const int32_t f = x / kSize, dx = x % kSize - 16, dy = y - 20;
  const bool body = dx * dx + dy * dy <= 100 + f * 4;
  const int32_t ear = (y < 14) ? std::abs(std::abs(dx) - 5 - f / 3) : 99;
  const bool eye = dy == -3 && std::abs(dx) == 3;
  uint32_t c = 0xFF00FFu;
  if (body || ear <= 1) c = 0xF0E0D0u - static_cast<uint32_t>(f) * 0x100810u;
  if (eye) c = 0x202020u;
  return c;
}

uint16_t To565(uint32_t rgb) {
  return static_cast<uint16_t>(((rgb >> 8) & 0xF800) | ((rgb >> 5) & 0x07E0) | ((rgb >> 3) & 0x1F));
}

// What each program starts from: every sprite's place, velocity, layer and animation.
struct TStart {
  double x, y, vx, vy, animPos, animSpeed;
  int32_t z;
};

std::vector<TStart> Starts(int64_t n) {
  std::mt19937 random(2027);
  std::uniform_real_distribution<double> px(0, kWidth - kSize), py(0, kHeight - kSize);
  std::uniform_real_distribution<double> v(-3, 3), pos(0, kFrames), speed(0.05, 0.4);
  std::uniform_int_distribution<int32_t> layer(0, 3);
  std::vector<TStart> s(static_cast<size_t>(n));
  for (TStart& t : s)
    t = {px(random), py(random), v(random), v(random), pos(random), speed(random), layer(random)};
  return s;
}

// The bounce all three make, on doubles, so that all three put every sprite on the same
// pixel.
inline void Bounce(double& x, double& y, double& vx, double& vy) {
  x += vx;
  y += vy;
  if (x < 0) x = -x, vx = -vx;
  if (x > kWidth - kSize) x = 2.0 * (kWidth - kSize) - x, vx = -vx;
  if (y < 0) y = -y, vy = -vy;
  if (y > kHeight - kSize) y = 2.0 * (kHeight - kSize) - y, vy = -vy;
}

// The window's framebuffer stand-in that each frame is copied into.
struct TPresent {
  std::vector<uint16_t> pixels = std::vector<uint16_t>(size_t{kWidth} * kHeight);
  void From(const uint8_t* src, int32_t pitch) {
    for (int32_t y = 0; y < kHeight; ++y)
      std::memcpy(pixels.data() + size_t{kWidth} * y, src + static_cast<ptrdiff_t>(y) * pitch,
                  kWidth * 2);
  }
};

// ---------------------------------------------------------------------------------------
// The engine

struct TEngineAssets {
  TEngineAssets() {
    display.AutoSize = false;
    display.SetSurfaceWidth(kWidth);
    display.SetSurfaceHeight(kHeight);
    display.Initialize();
    collection.Initialize(&display);
    item = static_cast<TPictureCollectionItem*>(collection.Add());
    item->Picture()->SetGraphic(
        std::make_unique<test::TFunctionPicture>(kSize * kFrames, kSize, BunnyPixel));
    item->PatternWidth = kSize;
    item->PatternHeight = kSize;
    item->SetTransparentColor(0xFF00FF);
    item->Restore();
  }
  ~TEngineAssets() {
    collection.Finalize();
    display.Finalize();
  }
  TDXDraw display{nullptr};
  TPictureCollection collection;
  TPictureCollectionItem* item = nullptr;
};

TEngineAssets& EngineAssets() {
  static TEngineAssets assets;
  return assets;
}

struct TEngineWorld {
  TEngineWorld(int64_t n, int32_t threads, bool skip) {
    TEngineAssets& a = EngineAssets();
    engine.SetSurface(a.display.Surface());
    engine.SetThreads(threads);
    engine.SetHiddenSkip(skip);
    for (const TStart& t : Starts(n)) {
      auto* s = new TImageSprite(&engine);
      s->SetImage(a.item);
      s->X = t.x;
      s->Y = t.y;
      s->SetZ(t.z);
      s->AnimCount = kFrames;
      s->AnimLooped = true;
      s->AnimPos = t.animPos;
      s->AnimSpeed = t.animSpeed;
      sprites.push_back(s);
      velocity.push_back({t.vx, t.vy});
    }
  }
  ~TEngineWorld() { engine.Clear(); }

  void Frame() {
    for (size_t i = 0; i < sprites.size(); ++i)
      Bounce(sprites[i]->X, sprites[i]->Y, velocity[i].vx, velocity[i].vy);
    engine.Move(1);
    TDirectDrawSurface& frame = *engine.Surface();
    frame.Fill(0);
    engine.Draw();
    present.From(frame.Bits(), frame.Pitch());
  }

  struct TVelocity {
    double vx, vy;
  };
  TSpriteEngine engine{nullptr};
  std::vector<TImageSprite*> sprites;
  std::vector<TVelocity> velocity;
  TPresent present;
};

// ---------------------------------------------------------------------------------------
// The SDL2 peers

// A sprite as the SDL programmer keeps it: one record, in drawing order.
struct TSdlSprite {
  double x, y, vx, vy, animPos, animSpeed;
};

// The records in the engine's drawing order (ascending Z, the last added first among
// equal Z), so that all three draw the same sprite on top.
std::vector<TSdlSprite> InDrawOrder(const std::vector<TStart>& starts) {
  std::vector<size_t> order(starts.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = order.size() - 1 - i;
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return starts[a].z < starts[b].z; });
  std::vector<TSdlSprite> out;
  out.reserve(order.size());
  for (size_t i : order) {
    const TStart& t = starts[i];
    out.push_back({t.x, t.y, t.vx, t.vy, t.animPos, t.animSpeed});
  }
  return out;
}

// The animation step of a looped run of kFrames, as the engine makes it.
inline void Animate(TSdlSprite& s) {
  s.animPos += s.animSpeed;
  if (s.animPos >= kFrames) {
    s.animPos -= kFrames;
    if (s.animPos >= kFrames) s.animPos = std::fmod(s.animPos, kFrames);
  }
}

SDL_Surface* MakeSheet() {
  SDL_Surface* sheet =
      SDL_CreateRGBSurfaceWithFormat(0, kSize * kFrames, kSize, 16, SDL_PIXELFORMAT_RGB565);
  for (int32_t y = 0; y < kSize; ++y) {
    auto* dst =
        reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(sheet->pixels) + y * sheet->pitch);
    for (int32_t x = 0; x < kSize * kFrames; ++x) dst[x] = To565(BunnyPixel(x, y));
  }
  SDL_SetColorKey(sheet, SDL_TRUE, To565(0xFF00FF));
  return sheet;
}

struct TSdlSurfaceWorld {
  explicit TSdlSurfaceWorld(int64_t n) : sprites(InDrawOrder(Starts(n))) {
    frame = SDL_CreateRGBSurfaceWithFormat(0, kWidth, kHeight, 16, SDL_PIXELFORMAT_RGB565);
    SDL_Surface* sheet = MakeSheet();
    // One RLE surface per pattern: RLE as it is meant to be used for keyed sprites.
    for (int32_t f = 0; f < kFrames; ++f) {
      SDL_Surface* p = SDL_CreateRGBSurfaceWithFormat(0, kSize, kSize, 16, SDL_PIXELFORMAT_RGB565);
      SDL_Rect src{f * kSize, 0, kSize, kSize};
      SDL_SetColorKey(sheet, SDL_FALSE, 0);
      SDL_BlitSurface(sheet, &src, p, nullptr);
      SDL_SetColorKey(p, SDL_TRUE, To565(0xFF00FF));
      SDL_SetSurfaceRLE(p, 1);
      SDL_BlitSurface(p, nullptr, frame, nullptr);  // encodes the runs now
      patterns.push_back(p);
    }
    SDL_FreeSurface(sheet);
  }
  ~TSdlSurfaceWorld() {
    for (SDL_Surface* p : patterns) SDL_FreeSurface(p);
    SDL_FreeSurface(frame);
  }
  void Frame() {
    for (TSdlSprite& s : sprites) {
      Bounce(s.x, s.y, s.vx, s.vy);
      Animate(s);
    }
    SDL_FillRect(frame, nullptr, 0);
    for (const TSdlSprite& s : sprites) {
      SDL_Rect dst{static_cast<int>(s.x), static_cast<int>(s.y), kSize, kSize};
      SDL_BlitSurface(patterns[static_cast<size_t>(s.animPos)], nullptr, frame, &dst);
    }
    present.From(static_cast<const uint8_t*>(frame->pixels), frame->pitch);
  }
  std::vector<TSdlSprite> sprites;
  std::vector<SDL_Surface*> patterns;
  SDL_Surface* frame = nullptr;
  TPresent present;
};

struct TSdlRendererWorld {
  explicit TSdlRendererWorld(int64_t n) : sprites(InDrawOrder(Starts(n))) {
    frame = SDL_CreateRGBSurfaceWithFormat(0, kWidth, kHeight, 16, SDL_PIXELFORMAT_RGB565);
    renderer = SDL_CreateSoftwareRenderer(frame);
    SDL_Surface* sheet = MakeSheet();
    texture = SDL_CreateTextureFromSurface(renderer, sheet);
    SDL_FreeSurface(sheet);
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
  }
  ~TSdlRendererWorld() {
    SDL_DestroyTexture(texture);
    SDL_DestroyRenderer(renderer);
    SDL_FreeSurface(frame);
  }
  void Frame() {
    for (TSdlSprite& s : sprites) {
      Bounce(s.x, s.y, s.vx, s.vy);
      Animate(s);
    }
    SDL_RenderClear(renderer);
    for (const TSdlSprite& s : sprites) {
      const SDL_Rect src{static_cast<int>(s.animPos) * kSize, 0, kSize, kSize};
      const SDL_Rect dst{static_cast<int>(s.x), static_cast<int>(s.y), kSize, kSize};
      SDL_RenderCopy(renderer, texture, &src, &dst);
    }
    SDL_RenderPresent(renderer);  // runs the queued copies (a surface target has no window)
    present.From(static_cast<const uint8_t*>(frame->pixels), frame->pitch);
  }
  std::vector<TSdlSprite> sprites;
  SDL_Surface* frame = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  TPresent present;
};

// ---------------------------------------------------------------------------------------
// The programs by name, for the cases and the search

enum TProgram {
  kEngine1,
  kEngineThreads,
  kSdlSurfaces,
  kSdlRenderer,
  kEngine1NoSkip,
  kEngineThreadsNoSkip,
  kPrograms
};
const char* const kNames[] = {"engine, 1 thread",       "engine, 4 threads",
                              "SDL2 surfaces (RLE)",    "SDL2 software renderer",
                              "engine, 1, no skip",     "engine, 4, no skip"};

// A world of any program behind one call.
struct TAnyWorld {
  TAnyWorld(TProgram p, int64_t n) {
    switch (p) {
      case kEngine1:
      case kEngine1NoSkip:
        engine = std::make_unique<TEngineWorld>(n, 1, p == kEngine1);
        break;
      case kEngineThreads:
      case kEngineThreadsNoSkip:
        engine = std::make_unique<TEngineWorld>(n, kThreads, p == kEngineThreads);
        break;
      case kSdlSurfaces:
        surfaces = std::make_unique<TSdlSurfaceWorld>(n);
        break;
      default:
        renderer = std::make_unique<TSdlRendererWorld>(n);
    }
  }
  void Frame() {
    if (engine) engine->Frame();
    if (surfaces) surfaces->Frame();
    if (renderer) renderer->Frame();
  }
  const TPresent& Present() const {
    return engine ? engine->present : surfaces ? surfaces->present : renderer->present;
  }
  std::unique_ptr<TEngineWorld> engine;
  std::unique_ptr<TSdlSurfaceWorld> surfaces;
  std::unique_ptr<TSdlRendererWorld> renderer;
};

// Same frames from all programs after `frames` frames of `n` sprites; prints where the
// first difference is.
bool SamePixels(int64_t n, int32_t frames) {
  std::vector<std::unique_ptr<TAnyWorld>> worlds;
  for (int p = 0; p < kPrograms; ++p) {
    worlds.push_back(std::make_unique<TAnyWorld>(static_cast<TProgram>(p), n));
    for (int32_t f = 0; f < frames; ++f) worlds.back()->Frame();
  }
  bool same = true;
  const std::vector<uint16_t>& ref = worlds[0]->Present().pixels;
  if (std::count(ref.begin(), ref.end(), 0) > static_cast<ptrdiff_t>(ref.size()) * 9 / 10) {
    std::printf("the frame of %lld sprites is nearly empty\n", static_cast<long long>(n));
    same = false;
  }
  for (int p = 1; p < kPrograms; ++p) {
    const std::vector<uint16_t>& px = worlds[static_cast<size_t>(p)]->Present().pixels;
    const auto diff = std::mismatch(ref.begin(), ref.end(), px.begin());
    if (diff.first != ref.end()) {
      const size_t at = static_cast<size_t>(diff.first - ref.begin());
      std::printf("pixels differ: %s against %s at (%zu, %zu): %04x against %04x\n", kNames[0],
                  kNames[p], at % kWidth, at / kWidth, *diff.first, *diff.second);
      same = false;
    }
  }
  if (same)
    std::printf("same pixels from all %d programs after %d frames of %lld sprites\n", kPrograms,
                frames, static_cast<long long>(n));
  return same;
}

// ---------------------------------------------------------------------------------------
// Cases at fixed N

void BM_Frame(benchmark::State& state) {
  const auto program = static_cast<TProgram>(state.range(0));
  TAnyWorld world(program, state.range(1));
  for (auto _ : state) {
    world.Frame();
    benchmark::ClobberMemory();
  }
  state.SetLabel(kNames[program]);
}

// ---------------------------------------------------------------------------------------
// The N that keeps 20 ms

// The median time of a frame of `n` sprites, over `frames` frames after a few to settle.
double MedianFrameNs(TProgram p, int64_t n, int32_t frames) {
  TAnyWorld world(p, n);
  for (int32_t i = 0; i < 3; ++i) world.Frame();
  std::vector<double> times;
  for (int32_t i = 0; i < frames; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    world.Frame();
    times.push_back(
        std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count());
  }
  std::nth_element(times.begin(), times.begin() + frames / 2, times.end());
  return times[static_cast<size_t>(frames / 2)];
}

// The largest N (to 1%) whose median frame stays within the budget.
int64_t SearchN(TProgram p, int32_t frames) {
  int64_t lo = 1000, hi = 2000;
  if (MedianFrameNs(p, lo, frames) > kBudgetNs) return 0;
  while (MedianFrameNs(p, hi, frames) <= kBudgetNs) lo = hi, hi *= 2;
  while (hi - lo > lo / 100) {
    const int64_t mid = (lo + hi) / 2;
    (MedianFrameNs(p, mid, frames) <= kBudgetNs ? lo : hi) = mid;
  }
  return lo;
}

// ---------------------------------------------------------------------------------------
// Summary

class TCollectingReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.error_occurred) continue;
      const double ns =
          r.GetAdjustedRealTime() * (r.time_unit == benchmark::kMillisecond ? 1e6 : 1.0);
      const std::string& name = r.run_name.args;
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median")
        medians[name] = ns;
      else if (r.run_type == Run::RT_Iteration)
        single[name] = ns;
    }
  }
  double Time(int p, int64_t n) const {
    const std::string key = std::to_string(p) + "/" + std::to_string(n);
    if (auto it = medians.find(key); it != medians.end()) return it->second;
    auto it = single.find(key);
    return it == single.end() ? NAN : it->second;
  }
  std::map<std::string, double> single, medians;
};

constexpr int64_t kCaseSizes[] = {10000, 20000, 100000};

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> args{argv[0]};
  std::string defaults[] = {"--benchmark_repetitions=5",
                            "--benchmark_enable_random_interleaving=true",
                            "--benchmark_report_aggregates_only=true", "--benchmark_min_time=0.2"};
  for (std::string& d : defaults) args.push_back(d.data());
  bool search = true;
  int32_t rounds = 3;
  std::string programs = "012345";  // which programs the search covers
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--no_search") == 0)
      search = false;
    else if (std::strncmp(argv[i], "--search_programs=", 18) == 0)
      programs = argv[i] + 18;
    else if (std::strncmp(argv[i], "--search_rounds=", 16) == 0)
      rounds = std::max(1, std::atoi(argv[i] + 16));
    else
      args.push_back(argv[i]);
  }
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
  EngineAssets();

  const bool same = SamePixels(3000, 40) && SamePixels(20000, 7);

  for (int p = 0; p < kPrograms; ++p)
    for (int64_t n : kCaseSizes)
      benchmark::RegisterBenchmark("BM_Frame", BM_Frame)
          ->Args({p, n})
          ->Unit(benchmark::kMillisecond);
  TCollectingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  std::printf("\nFrame (movement, clear, drawing, present copy), medians\n");
  std::printf("%-24s %13s %12s %12s\n", "program", "ns/sprite 10k", "ms at 20k", "ms at 100k");
  for (int p = 0; p < kPrograms; ++p)
    std::printf("%-24s %13.1f %12.2f %12.2f\n", kNames[p], reporter.Time(p, 10000) / 1e4,
                reporter.Time(p, 20000) / 1e6, reporter.Time(p, 100000) / 1e6);
  const double e1 = reporter.Time(kEngine1, 100000), e4 = reporter.Time(kEngineThreads, 100000);
  const double s100 = reporter.Time(kSdlSurfaces, 100000);
  std::printf(
      "SDL2 surfaces / engine at 100k: %.2f on 1 thread (goal >= 1.5), %.2f on %d threads "
      "(goal >= 3)\n",
      s100 / e1, s100 / e4, kThreads);
  std::printf("without the skip: %.2f on 1 thread, %.2f on %d threads\n",
              s100 / reporter.Time(kEngine1NoSkip, 100000),
              s100 / reporter.Time(kEngineThreadsNoSkip, 100000), kThreads);
  std::printf("SDL2 renderer / engine (1 thread) at 20k: %.2f (goal >= 5)\n",
              reporter.Time(kSdlRenderer, 20000) / reporter.Time(kEngine1, 20000));

  if (search) {
    // Rounds of all programs in turn, so that the load falls on all alike; medians.
    std::vector<std::vector<int64_t>> found(kPrograms);
    const auto searched = [&](int p) {
      return programs.find(static_cast<char>('0' + p)) != std::string::npos;
    };
    for (int32_t r = 0; r < rounds; ++r)
      for (int p = 0; p < kPrograms; ++p)
        if (searched(p)) found[p].push_back(SearchN(static_cast<TProgram>(p), 15));
    std::printf("\nSprites kept within a 20 ms frame (median frame of 15; median of %d searches)\n",
                rounds);
    for (int p = 0; p < kPrograms; ++p) {
      if (!searched(p)) continue;
      std::vector<int64_t> v = found[p];
      std::sort(v.begin(), v.end());
      std::printf("%-24s %9lld  (%lld to %lld)\n", kNames[p],
                  static_cast<long long>(v[v.size() / 2]), static_cast<long long>(v.front()),
                  static_cast<long long>(v.back()));
    }
  }
  benchmark::Shutdown();
  return same ? 0 : 1;
}
