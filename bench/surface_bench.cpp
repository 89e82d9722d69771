// Surface copies against SDL2's own blitter, on the same pixels in the same run.
//
// - Colour-keyed 16-bit (5-6-5) copies onto a 600 x 600 surface for three sprite shapes at
//   32 x 32 and 64 x 64: a diamond (one opaque run per row, about half the pixels), random
//   noise (half the pixels opaque, scattered) and one frame cut from a sheet of 64 frames;
//   and that frame again with every copy cut by an edge of the destination (clipped copies).
//   SDL_BlitSurface runs with a colour key on the same surface without SDL_RLEACCEL, and
//   with SDL_RLEACCEL on a surface of its own per pattern (the sheet's frame copied out),
//   as RLE is meant to be used: a sub-rectangle of an RLE sheet makes SDL walk the runs
//   of the frames before it.
// - A full 600 x 600 tiling with one 32 x 32 opaque pattern, drawn as one batch of copies
//   (as the background sprite draws its cells) and copy by copy, against a memcpy per row
//   from the tile itself (the edge tiles cut as ours are); and scrolled, every edge cutting
//   the tiles, against the same memcpy rows with the cut tiles at both ends.
//
// Each benchmark runs 9 times, interleaved at random with the others, and the table after
// the runs compares the medians: our time divided by the peer's, below 1.0 we are faster;
// for keyed copies the peer is the faster of SDL's two paths for that shape.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "valdrune/graphics/Blit.h"
#include "valdrune/graphics/Surface.h"
#include "valdrune/test/BenchMedians.h"

namespace {

using vd::TDirectDrawSurface;
using vd::TRect;
using vd::TSurfacePixelFormat;
using vd::blit::TBlitPath;

constexpr uint16_t kKey = 0xF81F;  // magenta, the usual sprite key
constexpr int kScreen = 600;

struct SdlSurfaceDeleter {
  void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
using SdlSurface = std::unique_ptr<SDL_Surface, SdlSurfaceDeleter>;

SdlSurface MakeSdl(int w, int h) {
  return SdlSurface(SDL_CreateRGBSurfaceWithFormat(0, w, h, 16, SDL_PIXELFORMAT_RGB565));
}

// Our surface's pixels copied into an SDL surface of the same size.
SdlSurface SdlCopyOf(const TDirectDrawSurface& s) {
  SdlSurface out = MakeSdl(s.Width(), s.Height());
  for (int y = 0; y < s.Height(); ++y)
    std::memcpy(static_cast<uint8_t*>(out->pixels) + y * out->pitch, s.ScanLine(y),
                static_cast<size_t>(s.Width()) * 2);
  return out;
}

// SheetCut: the sheet's frame, each copy cut by one edge of the destination.
enum class Shape { Diamond, Noise, Sheet, SheetCut };
const char* Name(Shape s) {
  return s == Shape::Diamond ? "diamond"
         : s == Shape::Noise ? "noise"
         : s == Shape::Sheet ? "sheet"
                             : "sheet_cut";
}

uint16_t Opaque(std::mt19937& rng) {
  uint16_t v;
  do v = static_cast<uint16_t>(rng());
  while (v == kKey);
  return v;
}

// A diamond of side n at (ox, oy): in each row the opaque pixels form one run.
void DrawDiamond(TDirectDrawSurface& s, int ox, int oy, int n, std::mt19937& rng) {
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      const bool inside = std::abs(2 * x + 1 - n) + std::abs(2 * y + 1 - n) < n;
      s.SetPixel(ox + x, oy + y, inside ? Opaque(rng) : kKey);
    }
}

struct Sprite {
  TDirectDrawSurface ours;
  SdlSurface sdl, sdlRle;
  TRect rect;
};

std::unique_ptr<Sprite> MakeSprite(Shape shape, int n) {
  auto sp = std::make_unique<Sprite>();
  std::mt19937 rng(1);
  if (shape == Shape::Sheet || shape == Shape::SheetCut) {
    // 64 frames in an 8 x 8 grid; the frame drawn is one from the middle.
    sp->ours.SetSize(8 * n, 8 * n, TSurfacePixelFormat::RGB565);
    for (int f = 0; f < 64; ++f) DrawDiamond(sp->ours, f % 8 * n, f / 8 * n, n, rng);
    sp->rect = vd::Bounds(3 * n, 4 * n, n, n);
  } else {
    sp->ours.SetSize(n, n, TSurfacePixelFormat::RGB565);
    if (shape == Shape::Diamond) {
      DrawDiamond(sp->ours, 0, 0, n, rng);
    } else {
      for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) sp->ours.SetPixel(x, y, rng() % 2 ? Opaque(rng) : kKey);
    }
    sp->rect = vd::Bounds(0, 0, n, n);
  }
  sp->ours.SetColorKey(kKey);
  sp->sdl = SdlCopyOf(sp->ours);
  // The RLE peer holds only the pattern drawn.
  TDirectDrawSurface pattern;
  pattern.SetSize(n, n, TSurfacePixelFormat::RGB565);
  pattern.Draw(0, 0, sp->rect, sp->ours, false);
  sp->sdlRle = SdlCopyOf(pattern);
  SDL_SetColorKey(sp->sdl.get(), SDL_TRUE, kKey);
  SDL_SetColorKey(sp->sdlRle.get(), SDL_TRUE, kKey);
  SDL_SetSurfaceRLE(sp->sdlRle.get(), 1);
  return sp;
}

// Where the copies land: inside the destination, spread over it; or for cut copies
// across its left, top, right and bottom edge in turn, by 1 to n - 1 pixels.
std::vector<std::pair<int, int>> Positions(int n, bool cut) {
  std::mt19937 rng(2);
  std::vector<std::pair<int, int>> p(256);
  for (size_t i = 0; i < p.size(); ++i) {
    const int x = static_cast<int>(rng() % (kScreen - n)),
              y = static_cast<int>(rng() % (kScreen - n));
    const int by = 1 + static_cast<int>(rng() % (n - 1));
    p[i] = {x, y};
    if (cut) {
      switch (i % 4) {
        case 0:
          p[i].first = -by;
          break;
        case 1:
          p[i].second = -by;
          break;
        case 2:
          p[i].first = kScreen - n + by;
          break;
        default:
          p[i].second = kScreen - n + by;
          break;
      }
    }
  }
  return p;
}

void KeyedOurs(benchmark::State& state, Shape shape, int n, vd::blit::TBlitPath path) {
  auto sp = MakeSprite(shape, n);
  TDirectDrawSurface dst;
  dst.SetSize(kScreen, kScreen, TSurfacePixelFormat::RGB565);
  const auto pos = Positions(n, shape == Shape::SheetCut);
  vd::blit::ForcePath(path);
  size_t i = 0;
  for (auto _ : state) {
    const auto [x, y] = pos[i++ & 255];
    dst.Draw(x, y, sp->rect, sp->ours, true);
    benchmark::ClobberMemory();
  }
  vd::blit::ForcePath(vd::blit::TBlitPath::Chosen);
  state.SetItemsProcessed(state.iterations() * n * n);
}

void KeyedSdl(benchmark::State& state, Shape shape, int n, bool rle) {
  auto sp = MakeSprite(shape, n);
  SdlSurface dst = MakeSdl(kScreen, kScreen);
  SDL_Surface* src = rle ? sp->sdlRle.get() : sp->sdl.get();
  SDL_Rect sr = rle ? SDL_Rect{0, 0, n, n} : SDL_Rect{sp->rect.Left, sp->rect.Top, n, n};
  SDL_Rect warm{0, 0, n, n};
  SDL_BlitSurface(src, &sr, dst.get(), &warm);  // builds the RLE form before timing
  const auto pos = Positions(n, shape == Shape::SheetCut);
  size_t i = 0;
  for (auto _ : state) {
    const auto [x, y] = pos[i++ & 255];
    SDL_Rect dr{x, y, n, n};
    SDL_BlitSurface(src, &sr, dst.get(), &dr);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * n * n);
}

// A scrolled background's offset: the tiles start 13 pixels left of and 7 above the
// screen's corner, so that every edge cuts them.
constexpr int kScrollX = -13, kScrollY = -7;

// Ours as the background sprite tiles: the cells' copies gathered each round and drawn as
// one batch (`batch`), or each through Draw; `keyed`: with the colour key, which the tile
// (as a ground tile of an image list drawn with its key) does not hold; `scrolled`: moved
// by the offset above, with a cell beyond each edge, as the background sprite adds them.
void TileOurs(benchmark::State& state, bool batch, bool keyed, TBlitPath path, bool scrolled) {
  TDirectDrawSurface tile, dst;
  tile.SetSize(32, 32, TSurfacePixelFormat::RGB565);
  std::mt19937 rng(3);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) tile.SetPixel(x, y, Opaque(rng));
  tile.SetColorKey(kKey);
  dst.SetSize(kScreen, kScreen, TSurfacePixelFormat::RGB565);
  const TRect r{0, 0, 32, 32};
  std::vector<vd::TSurfaceCopy> copies;
  vd::blit::ForcePath(path);
  const int first = scrolled ? -32 : 0, last = scrolled ? kScreen + 32 : kScreen;
  const int ox = scrolled ? kScrollX : 0, oy = scrolled ? kScrollY : 0;
  for (auto _ : state) {
    if (batch) {
      copies.clear();
      for (int y = first; y < last; y += 32)
        for (int x = first; x < last; x += 32) copies.push_back({&tile, r, x + ox, y + oy});
      dst.DrawBatch(copies.data(), copies.size(), keyed);
    } else {
      for (int y = 0; y < kScreen; y += 32)
        for (int x = 0; x < kScreen; x += 32) dst.Draw(x, y, r, tile, keyed);
    }
    benchmark::ClobberMemory();
  }
  vd::blit::ForcePath(TBlitPath::Chosen);
  state.SetBytesProcessed(state.iterations() * kScreen * kScreen * 2);
}

// The peer: the screen filled row by row, each row of tiles a run of constant-size copies
// of the tile's row (64 bytes, the cut tile at the right edge 48), which the compiler makes
// plain moves, as an expert tiling a frame with memcpy writes it.
void TileMemcpy(benchmark::State& state) {
  std::vector<uint16_t> tile(32 * 32), dst(kScreen * kScreen);
  std::mt19937 rng(3);
  for (auto& v : tile) v = Opaque(rng);
  constexpr int kWhole = kScreen / 32 * 32, kCut = kScreen % 32;
  for (auto _ : state) {
    for (int y = 0; y < kScreen; ++y) {
      uint16_t* row = &dst[static_cast<size_t>(y) * kScreen];
      const uint16_t* from = &tile[static_cast<size_t>(y % 32) * 32];
      for (int x = 0; x < kWhole; x += 32) std::memcpy(row + x, from, 64);
      std::memcpy(row + kWhole, from, kCut * 2);
    }
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kScreen * kScreen * 2);
}

// The peer of the scrolled tiling: each row the tile's last 19 pixels, whole tiles, and
// its first 5 (600 = 19 + 18 x 32 + 5), each a constant-size copy.
void TileMemcpyScrolled(benchmark::State& state) {
  std::vector<uint16_t> tile(32 * 32), dst(kScreen * kScreen);
  std::mt19937 rng(3);
  for (auto& v : tile) v = Opaque(rng);
  constexpr int kHead = 32 + kScrollX, kWhole = (kScreen - kHead) / 32 * 32;
  constexpr int kTail = kScreen - kHead - kWhole;
  for (auto _ : state) {
    for (int y = 0; y < kScreen; ++y) {
      uint16_t* row = &dst[static_cast<size_t>(y) * kScreen];
      const uint16_t* from = &tile[static_cast<size_t>((y - kScrollY) % 32) * 32];
      std::memcpy(row, from + 32 - kHead, kHead * 2);
      for (int x = kHead; x < kHead + kWhole; x += 32) std::memcpy(row + x, from, 64);
      std::memcpy(row + kHead + kWhole, from, kTail * 2);
    }
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kScreen * kScreen * 2);
}

void Repeat(benchmark::internal::Benchmark* b) {
  b->ReportAggregatesOnly(true);
}

}  // namespace

int main(int argc, char** argv) {
  const Shape shapes[] = {Shape::Diamond, Shape::Noise, Shape::Sheet, Shape::SheetCut};
  for (int n : {32, 64})
    for (Shape s : shapes) {
      const std::string base = std::string("keyed/") + Name(s) + "/" + std::to_string(n) + "/";
      Repeat(benchmark::RegisterBenchmark((base + "ours").c_str(), KeyedOurs, s, n,
                                          TBlitPath::Chosen));
      Repeat(benchmark::RegisterBenchmark((base + "ours_sse2").c_str(), KeyedOurs, s, n,
                                          TBlitPath::Baseline));
      Repeat(benchmark::RegisterBenchmark((base + "ours_scalar").c_str(), KeyedOurs, s, n,
                                          TBlitPath::Scalar));
      Repeat(benchmark::RegisterBenchmark((base + "sdl").c_str(), KeyedSdl, s, n, false));
      Repeat(benchmark::RegisterBenchmark((base + "sdl_rle").c_str(), KeyedSdl, s, n, true));
    }
  const TBlitPath chosen = TBlitPath::Chosen;
  Repeat(benchmark::RegisterBenchmark("tile32/ours", TileOurs, true, false, chosen, false));
  Repeat(benchmark::RegisterBenchmark("tile32/ours_sse2", TileOurs, true, false,
                                      TBlitPath::Baseline, false));
  Repeat(benchmark::RegisterBenchmark("tile32/ours_draw", TileOurs, false, false, chosen, false));
  Repeat(benchmark::RegisterBenchmark("tile32/ours_keyed", TileOurs, true, true, chosen, false));
  Repeat(
      benchmark::RegisterBenchmark("tile32/ours_keyed_draw", TileOurs, false, true, chosen, false));
  Repeat(benchmark::RegisterBenchmark("tile32/memcpy", TileMemcpy));
  Repeat(benchmark::RegisterBenchmark("tile32_scrolled/ours", TileOurs, true, false, chosen, true));
  Repeat(benchmark::RegisterBenchmark("tile32_scrolled/ours_sse2", TileOurs, true, false,
                                      TBlitPath::Baseline, true));
  Repeat(benchmark::RegisterBenchmark("tile32_scrolled/memcpy", TileMemcpyScrolled));

  vd::test::TMedianReporter collector;
  if (!vd::test::RunInterleaved(argc, argv, collector)) return 1;

  const auto& t = collector.times;
  const auto has = [&](const std::string& k) { return t.count(k) != 0; };
  std::printf("\nfast path: %s\n", vd::blit::ActivePath());
  std::printf("%-16s %9s %9s %9s %9s %9s %7s\n", "keyed copy (ns)", "ours", "sse2", "scalar", "sdl",
              "sdl_rle", "ratio");
  for (int n : {32, 64})
    for (Shape s : shapes) {
      const std::string base = std::string("keyed/") + Name(s) + "/" + std::to_string(n) + "/";
      if (!has(base + "ours") || !has(base + "sdl") || !has(base + "sdl_rle")) continue;
      const double best = std::min(t.at(base + "sdl"), t.at(base + "sdl_rle"));
      const auto opt = [&](const char* k) { return has(base + k) ? t.at(base + k) : 0.0; };
      std::printf("%-16s %9.1f %9.1f %9.1f %9.1f %9.1f %7.2f\n",
                  (std::string(Name(s)) + " " + std::to_string(n)).c_str(), t.at(base + "ours"),
                  opt("ours_sse2"), opt("ours_scalar"), t.at(base + "sdl"), t.at(base + "sdl_rle"),
                  t.at(base + "ours") / best);
    }
  if (has("tile32/ours") && has("tile32/memcpy"))
    std::printf("%-16s %9.1f %29s %9.1f %7.2f  (peer: memcpy per row from the tile)\n",
                "tile 32 (us)", t.at("tile32/ours") / 1000, "", t.at("tile32/memcpy") / 1000,
                t.at("tile32/ours") / t.at("tile32/memcpy"));
  for (const auto& [key, label] :
       {std::pair<const char*, const char*>{"tile32/ours_sse2", "tile 32, SSE2"},
        {"tile32/ours_draw", "tile 32, Draw"},
        {"tile32/ours_keyed", "tile 32, keyed"},
        {"tile32/ours_keyed_draw", "keyed, Draw"}})
    if (has(key) && has("tile32/memcpy"))
      std::printf("%-16s %9.1f %29s %9.1f %7.2f\n", label, t.at(key) / 1000, "",
                  t.at("tile32/memcpy") / 1000, t.at(key) / t.at("tile32/memcpy"));
  for (const auto& [key, label] :
       {std::pair<const char*, const char*>{"tile32_scrolled/ours", "scrolled"},
        {"tile32_scrolled/ours_sse2", "scrolled, SSE2"}})
    if (has(key) && has("tile32_scrolled/memcpy"))
      std::printf("%-16s %9.1f %29s %9.1f %7.2f  (peer: the same, scrolled)\n", label,
                  t.at(key) / 1000, "", t.at("tile32_scrolled/memcpy") / 1000,
                  t.at(key) / t.at("tile32_scrolled/memcpy"));
  return 0;
}
