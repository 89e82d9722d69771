// The surface canvas's shapes against SDL2's software renderer on a 600 x 600 5-6-5
// surface (the display's back surface), in the same run, each drawing the same shapes:
//
// - FillRect of 400 x 300, opaque (peer: SDL_FillRect) and with a brush at alpha 128 (peer:
//   SDL_RenderFillRect with blending, which blends each pixel of the surface).
// - 200 one-pixel lines between fixed pseudo-random points (peer: SDL_RenderDrawLine).
// - 50 lines 8 pixels wide (peer: each line as a quad of two triangles, SDL_RenderGeometry,
//   which is how wide lines are drawn with SDL2).
// - A filled convex 32-gon of radius 250 (peer: a fan of triangles, SDL_RenderGeometry).
// - A 500 x 300 ellipse, filled and only outlined: SDL2 has no ellipse, so the peers are the
//   loops an expert writes: a span per row from the square root, filled with std::fill,
//   and the midpoint algorithm with four-way symmetry for the 1-pixel outline.
//
// Each benchmark runs 9 times, interleaved at random with the others; the table after the
// runs compares the medians: our time divided by the peer's, below 1.0 we are faster.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "valdrune/graphics/Surface.h"
#include "valdrune/test/BenchMedians.h"
#include "valdrune/text/Canvas.h"

namespace {

using vd::TDirectDrawSurface;
using vd::TPoint;

constexpr int kScreen = 600;
constexpr double kPi = 3.14159265358979323846;

struct SdlPeer {
  SDL_Surface* surface =
      SDL_CreateRGBSurfaceWithFormat(0, kScreen, kScreen, 16, SDL_PIXELFORMAT_RGB565);
  SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
  SdlPeer() {
    if (!surface || !renderer) std::fprintf(stderr, "SDL: %s\n", SDL_GetError());
  }
  ~SdlPeer() {
    SDL_DestroyRenderer(renderer);
    SDL_FreeSurface(surface);
  }
  void Consume() {
    benchmark::DoNotOptimize(surface->pixels);
    benchmark::ClobberMemory();
  }
};

struct Ours {
  TDirectDrawSurface surface;
  vd::TDirectDrawSurfaceCanvas& canvas;
  Ours()
      : canvas((surface.SetSize(kScreen, kScreen, vd::TSurfacePixelFormat::RGB565),
                surface.Canvas())) {}
  void Consume() {
    benchmark::DoNotOptimize(surface.Bits());
    benchmark::ClobberMemory();
  }
};

std::vector<TPoint> Points(int n, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> d(0, kScreen - 1);
  std::vector<TPoint> out;
  for (int i = 0; i < n; ++i) out.push_back({d(rng), d(rng)});
  return out;
}

std::vector<TPoint> Gon(int n, int radius) {
  std::vector<TPoint> out;
  for (int i = 0; i < n; ++i)
    out.push_back({static_cast<int32_t>(300 + radius * std::cos(2 * kPi * i / n)),
                   static_cast<int32_t>(300 + radius * std::sin(2 * kPi * i / n))});
  return out;
}

SDL_Vertex Vertex(float x, float y) {
  return {{x, y}, {40, 200, 90, 255}, {0, 0}};
}

void FillOurs(benchmark::State& state, int alpha) {
  Ours o;
  o.canvas.Brush.Color = vd::RGB(40, 200, 90);
  o.canvas.Brush.Alpha = static_cast<uint8_t>(alpha);
  for (auto _ : state) {
    o.canvas.FillRect({100, 150, 500, 450});
    o.Consume();
  }
}

void FillSdl(benchmark::State& state, int alpha) {
  SdlPeer p;
  const SDL_Rect r{100, 150, 400, 300};
  const Uint32 pixel = SDL_MapRGB(p.surface->format, 40, 200, 90);
  SDL_SetRenderDrawBlendMode(p.renderer, SDL_BLENDMODE_BLEND);
  SDL_SetRenderDrawColor(p.renderer, 40, 200, 90, static_cast<Uint8>(alpha));
  for (auto _ : state) {
    if (alpha == 255)
      SDL_FillRect(p.surface, &r, pixel);
    else
      SDL_RenderFillRect(p.renderer, &r);
    p.Consume();
  }
}

void LinesOurs(benchmark::State& state, int width) {
  Ours o;
  const std::vector<TPoint> pts = Points(width == 1 ? 400 : 100, 7);
  o.canvas.Pen.Color = vd::RGB(40, 200, 90);
  o.canvas.Pen.Width = width;
  for (auto _ : state) {
    for (size_t i = 0; i + 1 < pts.size(); i += 2) {
      o.canvas.MoveTo(pts[i].X, pts[i].Y);
      o.canvas.LineTo(pts[i + 1].X, pts[i + 1].Y);
    }
    o.Consume();
  }
}

void LinesSdl(benchmark::State& state) {
  SdlPeer p;
  const std::vector<TPoint> pts = Points(400, 7);
  SDL_SetRenderDrawColor(p.renderer, 40, 200, 90, 255);
  for (auto _ : state) {
    for (size_t i = 0; i + 1 < pts.size(); i += 2)
      SDL_RenderDrawLine(p.renderer, pts[i].X, pts[i].Y, pts[i + 1].X, pts[i + 1].Y);
    p.Consume();
  }
}

void WideLinesSdl(benchmark::State& state) {
  SdlPeer p;
  const std::vector<TPoint> pts = Points(100, 7);
  // Each line as the quad of its two sides, 4 pixels either side of it.
  std::vector<SDL_Vertex> v;
  for (size_t i = 0; i + 1 < pts.size(); i += 2) {
    const float dx = static_cast<float>(pts[i + 1].X - pts[i].X);
    const float dy = static_cast<float>(pts[i + 1].Y - pts[i].Y);
    const float len = std::max(1.0f, std::sqrt(dx * dx + dy * dy));
    const float nx = -dy / len * 4, ny = dx / len * 4;
    const SDL_Vertex a = Vertex(pts[i].X + nx, pts[i].Y + ny),
                     b = Vertex(pts[i].X - nx, pts[i].Y - ny);
    const SDL_Vertex c = Vertex(pts[i + 1].X - nx, pts[i + 1].Y - ny);
    const SDL_Vertex d = Vertex(pts[i + 1].X + nx, pts[i + 1].Y + ny);
    v.insert(v.end(), {a, b, c, a, c, d});
  }
  for (auto _ : state) {
    SDL_RenderGeometry(p.renderer, nullptr, v.data(), static_cast<int>(v.size()), nullptr, 0);
    SDL_RenderFlush(p.renderer);
    p.Consume();
  }
}

void PolygonOurs(benchmark::State& state) {
  Ours o;
  const std::vector<TPoint> gon = Gon(32, 250);
  o.canvas.Pen.Style = vd::TPenStyle::psClear;
  o.canvas.Brush.Color = vd::RGB(40, 200, 90);
  for (auto _ : state) {
    o.canvas.Polygon(gon);
    o.Consume();
  }
}

void PolygonSdl(benchmark::State& state) {
  SdlPeer p;
  const std::vector<TPoint> gon = Gon(32, 250);
  std::vector<SDL_Vertex> v;
  for (size_t i = 1; i + 1 < gon.size(); ++i)
    v.insert(v.end(), {Vertex(gon[0].X, gon[0].Y), Vertex(gon[i].X, gon[i].Y),
                       Vertex(gon[i + 1].X, gon[i + 1].Y)});
  for (auto _ : state) {
    SDL_RenderGeometry(p.renderer, nullptr, v.data(), static_cast<int>(v.size()), nullptr, 0);
    SDL_RenderFlush(p.renderer);
    p.Consume();
  }
}

void EllipseOurs(benchmark::State& state, bool filled) {
  Ours o;
  o.canvas.Pen.Color = vd::RGB(40, 200, 90);
  o.canvas.Pen.Style = filled ? vd::TPenStyle::psClear : vd::TPenStyle::psSolid;
  o.canvas.Brush.Style = filled ? vd::TBrushStyle::bsSolid : vd::TBrushStyle::bsClear;
  o.canvas.Brush.Color = vd::RGB(40, 200, 90);
  for (auto _ : state) {
    o.canvas.Ellipse(50, 150, 550, 450);
    o.Consume();
  }
}

// A span per row: half width a * sqrt(1 - (dy / b)^2) around the centre, each filled with
// std::fill (faster here than SDL_FillRect per row, whose set-up each row pays).
void EllipseFillLoop(benchmark::State& state) {
  SdlPeer p;
  const auto pixel = static_cast<uint16_t>(SDL_MapRGB(p.surface->format, 40, 200, 90));
  const double a = 250, b = 150, cx = 300, cy = 300;
  for (auto _ : state) {
    for (int y = 150; y < 450; ++y) {
      const double dy = (y + 0.5 - cy) / b;
      const double h = a * std::sqrt(std::max(0.0, 1 - dy * dy));
      const int x0 = static_cast<int>(std::ceil(cx - h - 0.5)), x1 = static_cast<int>(cx + h - 0.5);
      uint16_t* row = reinterpret_cast<uint16_t*>(static_cast<uint8_t*>(p.surface->pixels) +
                                                  y * p.surface->pitch);
      std::fill(row + x0, row + x1 + 1, pixel);
    }
    p.Consume();
  }
}

// The midpoint ellipse: one pixel per step, mirrored into the four quadrants.
void EllipseOutlineLoop(benchmark::State& state) {
  SdlPeer p;
  const uint16_t pixel = static_cast<uint16_t>(SDL_MapRGB(p.surface->format, 40, 200, 90));
  const int64_t a = 250, b = 150, cx = 300, cy = 300;
  const auto plot = [&](int64_t x, int64_t y) {
    uint8_t* base = static_cast<uint8_t*>(p.surface->pixels);
    for (auto [px, py] : {std::pair{cx + x - 1, cy + y - 1},
                          {cx - x, cy + y - 1},
                          {cx + x - 1, cy - y},
                          {cx - x, cy - y}})
      reinterpret_cast<uint16_t*>(base + py * p.surface->pitch)[px] = pixel;
  };
  for (auto _ : state) {
    int64_t x = 0, y = b;
    int64_t d1 = b * b - a * a * b + a * a / 4;
    while (a * a * y > b * b * x) {
      plot(x, y);
      if (d1 < 0) {
        d1 += b * b * (2 * x + 3);
      } else {
        d1 += b * b * (2 * x + 3) + a * a * (-2 * y + 2);
        --y;
      }
      ++x;
    }
    int64_t d2 = b * b * (x * x + x) + a * a * (y - 1) * (y - 1) - a * a * b * b;
    while (y > 0) {
      plot(x, y);
      if (d2 > 0) {
        d2 += a * a * (-2 * y + 3);
      } else {
        d2 += b * b * (2 * x + 2) + a * a * (-2 * y + 3);
        ++x;
      }
      --y;
    }
    p.Consume();
  }
}

}  // namespace

int main(int argc, char** argv) {
  struct Pair {
    const char* name;
    const char* peer;
  };
  const Pair pairs[] = {{"fill_rect/opaque", "SDL_FillRect"},
                        {"fill_rect/alpha128", "SDL_RenderFillRect, blended"},
                        {"lines/thin200", "SDL_RenderDrawLine"},
                        {"lines/wide8x50", "SDL_RenderGeometry quads"},
                        {"polygon/convex32", "SDL_RenderGeometry fan"},
                        {"ellipse/filled", "span per row"},
                        {"ellipse/outline", "midpoint loop"}};
  const auto reg = [](const std::string& name, auto fn, auto... args) {
    benchmark::RegisterBenchmark(name.c_str(), fn, args...)->ReportAggregatesOnly(true);
  };
  reg("fill_rect/opaque/ours", FillOurs, 255);
  reg("fill_rect/opaque/peer", FillSdl, 255);
  reg("fill_rect/alpha128/ours", FillOurs, 128);
  reg("fill_rect/alpha128/peer", FillSdl, 128);
  reg("lines/thin200/ours", LinesOurs, 1);
  reg("lines/thin200/peer", LinesSdl);
  reg("lines/wide8x50/ours", LinesOurs, 8);
  reg("lines/wide8x50/peer", WideLinesSdl);
  reg("polygon/convex32/ours", PolygonOurs);
  reg("polygon/convex32/peer", PolygonSdl);
  reg("ellipse/filled/ours", EllipseOurs, true);
  reg("ellipse/filled/peer", EllipseFillLoop);
  reg("ellipse/outline/ours", EllipseOurs, false);
  reg("ellipse/outline/peer", EllipseOutlineLoop);

  vd::test::TMedianReporter collector;
  if (!vd::test::RunInterleaved(argc, argv, collector)) return 1;

  const auto& t = collector.times;
  std::printf("\n%-20s %10s %10s %7s  %s\n", "shape (us)", "ours", "peer", "ratio", "peer");
  for (const Pair& p : pairs) {
    const std::string base = p.name;
    if (!t.count(base + "/ours") || !t.count(base + "/peer")) continue;
    const double ours = t.at(base + "/ours"), peer = t.at(base + "/peer");
    std::printf("%-20s %10.1f %10.1f %7.2f  %s\n", p.name, ours / 1000, peer / 1000, ours / peer,
                p.peer);
  }
  return 0;
}
