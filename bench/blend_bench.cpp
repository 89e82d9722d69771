// Blended copies against SDL2's own blended blit, on the same pixels in the same run.
//
// An ARGB8888 pattern (straight alpha) mixed onto a 600 x 600 RGB565 surface, source over
// (SDL_BLENDMODE_BLEND) and additively (SDL_BLENDMODE_ADD), at 32 x 32 and 64 x 64, for
// two shapes: a glow (a disc whose alpha falls from opaque in the middle to nothing at its
// edge, transparent around it: a typical translucent sprite) and a veil (every pixel at
// alpha 128, the most mixing work). SDL_BlitSurface runs from an ARGB8888 surface per
// pattern with the blend mode set, as SDL means alpha sprites to be drawn; for BLEND also
// with SDL_RLEACCEL, which SDL encodes for per-pixel alpha (its runs skip the transparent
// pixels), and the peer is the faster of the two. Ours: DrawBlend on our vector path, on
// the SSE2 baseline and on the scalar reference.
//
// Each benchmark runs 9 times, interleaved at random with the others; the table after the
// runs compares medians: our time divided by the peer's, below 1.0 we are faster.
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

#include "valdrune/graphics/Blit.h"
#include "valdrune/graphics/BlitBlend.h"
#include "valdrune/graphics/Surface.h"
#include "valdrune/test/BenchMedians.h"

namespace {

using vd::TBlendMode;
using vd::TDirectDrawSurface;
using vd::TRect;
using vd::TSurfacePixelFormat;
using vd::blit::TBlitPath;

constexpr int kScreen = 600;

struct SdlSurfaceDeleter {
  void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
using SdlSurface = std::unique_ptr<SDL_Surface, SdlSurfaceDeleter>;

enum class Shape { Glow, Veil };
const char* Name(Shape s) {
  return s == Shape::Glow ? "glow" : "veil";
}

// The pattern's pixels, 0xAARRGGBB.
std::vector<uint32_t> Pattern(Shape shape, int n) {
  std::mt19937 rng(1);
  std::vector<uint32_t> p(static_cast<size_t>(n) * n);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      uint32_t alpha = 128;
      if (shape == Shape::Glow) {
        const double d = std::hypot(x + 0.5 - n / 2.0, y + 0.5 - n / 2.0) / (n / 2.0);
        alpha = d >= 1 ? 0 : d <= 0.4 ? 255 : static_cast<uint32_t>(255 * (1 - d) / 0.6);
      }
      p[static_cast<size_t>(y) * n + x] = alpha << 24 | (rng() & 0xFFFFFF);
    }
  return p;
}

struct Case {
  TDirectDrawSurface ours, dest;
  SdlSurface sdl, sdlDest;
};

std::unique_ptr<Case> MakeCase(Shape shape, int n) {
  auto c = std::make_unique<Case>();
  const std::vector<uint32_t> pixels = Pattern(shape, n);
  c->ours.SetSize(n, n, TSurfacePixelFormat::ARGB8888);
  c->sdl.reset(SDL_CreateRGBSurfaceWithFormat(0, n, n, 32, SDL_PIXELFORMAT_ARGB8888));
  for (int y = 0; y < n; ++y) {
    std::memcpy(c->ours.ScanLine(y), &pixels[static_cast<size_t>(y) * n], n * 4u);
    std::memcpy(static_cast<uint8_t*>(c->sdl->pixels) + y * c->sdl->pitch,
                &pixels[static_cast<size_t>(y) * n], n * 4u);
  }
  // The same background on both sides.
  c->dest.SetSize(kScreen, kScreen, TSurfacePixelFormat::RGB565);
  c->sdlDest.reset(SDL_CreateRGBSurfaceWithFormat(0, kScreen, kScreen, 16, SDL_PIXELFORMAT_RGB565));
  std::mt19937 rng(2);
  for (int y = 0; y < kScreen; ++y)
    for (int x = 0; x < kScreen; ++x) {
      const auto v = static_cast<uint16_t>(rng());
      c->dest.SetPixel(x, y, v);
      std::memcpy(static_cast<uint8_t*>(c->sdlDest->pixels) + y * c->sdlDest->pitch + 2 * x, &v, 2);
    }
  return c;
}

std::vector<std::pair<int, int>> Positions(int n) {
  std::mt19937 rng(3);
  std::vector<std::pair<int, int>> p(256);
  for (auto& v : p)
    v = {static_cast<int>(rng() % (kScreen - n)), static_cast<int>(rng() % (kScreen - n))};
  return p;
}

void Ours(benchmark::State& state, Shape shape, int n, TBlendMode mode, TBlitPath path) {
  auto c = MakeCase(shape, n);
  const auto pos = Positions(n);
  const TRect r{0, 0, n, n};
  vd::blit::ForcePath(path);
  size_t i = 0;
  for (auto _ : state) {
    const auto [x, y] = pos[i++ & 255];
    c->dest.DrawBlend(x, y, r, c->ours, false, 255, mode);
    benchmark::ClobberMemory();
  }
  vd::blit::ForcePath(TBlitPath::Chosen);
  state.SetItemsProcessed(state.iterations() * n * n);
}

void Sdl(benchmark::State& state, Shape shape, int n, TBlendMode mode, bool rle) {
  auto c = MakeCase(shape, n);
  SDL_SetSurfaceBlendMode(c->sdl.get(),
                          mode == TBlendMode::Add ? SDL_BLENDMODE_ADD : SDL_BLENDMODE_BLEND);
  if (rle) SDL_SetSurfaceRLE(c->sdl.get(), 1);
  SDL_Rect sr{0, 0, n, n}, warm{0, 0, n, n};
  SDL_BlitSurface(c->sdl.get(), &sr, c->sdlDest.get(), &warm);  // builds the RLE form first
  const auto pos = Positions(n);
  size_t i = 0;
  for (auto _ : state) {
    const auto [x, y] = pos[i++ & 255];
    SDL_Rect dr{x, y, n, n};
    SDL_BlitSurface(c->sdl.get(), &sr, c->sdlDest.get(), &dr);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * n * n);
}

void Repeat(benchmark::internal::Benchmark* b) {
  b->ReportAggregatesOnly(true);
}

std::string Base(TBlendMode mode, Shape s, int n) {
  return std::string(mode == TBlendMode::Add ? "add/" : "blend/") + Name(s) + "/" +
         std::to_string(n) + "/";
}

}  // namespace

int main(int argc, char** argv) {
  const TBlendMode modes[] = {TBlendMode::Blend, TBlendMode::Add};
  const Shape shapes[] = {Shape::Glow, Shape::Veil};
  for (TBlendMode mode : modes)
    for (int n : {32, 64})
      for (Shape s : shapes) {
        const std::string base = Base(mode, s, n);
        Repeat(benchmark::RegisterBenchmark((base + "ours").c_str(), Ours, s, n, mode,
                                            TBlitPath::Chosen));
        Repeat(benchmark::RegisterBenchmark((base + "ours_sse2").c_str(), Ours, s, n, mode,
                                            TBlitPath::Baseline));
        Repeat(benchmark::RegisterBenchmark((base + "ours_scalar").c_str(), Ours, s, n, mode,
                                            TBlitPath::Scalar));
        Repeat(benchmark::RegisterBenchmark((base + "sdl").c_str(), Sdl, s, n, mode, false));
        if (mode == TBlendMode::Blend)
          Repeat(benchmark::RegisterBenchmark((base + "sdl_rle").c_str(), Sdl, s, n, mode, true));
      }

  vd::test::TMedianReporter collector;
  if (!vd::test::RunInterleaved(argc, argv, collector)) return 1;

  const auto& t = collector.times;
  const auto get = [&](const std::string& k) { return t.count(k) ? t.at(k) : 0.0; };
  std::printf("\nfast path: %s\n", vd::blit::ActivePath());
  std::printf("%-18s %9s %9s %9s %9s %9s %7s\n", "blended copy (ns)", "ours", "sse2", "scalar",
              "sdl", "sdl_rle", "ratio");
  for (TBlendMode mode : modes)
    for (int n : {32, 64})
      for (Shape s : shapes) {
        const std::string base = Base(mode, s, n);
        if (!get(base + "ours") || !get(base + "sdl")) continue;
        const double rle = get(base + "sdl_rle");
        const double peer = rle > 0 ? std::min(get(base + "sdl"), rle) : get(base + "sdl");
        std::printf("%-18s %9.1f %9.1f %9.1f %9.1f %9.1f %7.2f\n",
                    (std::string(mode == TBlendMode::Add ? "add " : "blend ") + Name(s) + " " +
                     std::to_string(n))
                        .c_str(),
                    get(base + "ours"), get(base + "ours_sse2"), get(base + "ours_scalar"),
                    get(base + "sdl"), rle, get(base + "ours") / peer);
      }
  return 0;
}
