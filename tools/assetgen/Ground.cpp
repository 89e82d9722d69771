#include "tools/assetgen/Ground.h"

#include <algorithm>
#include <vector>

namespace vd::assetgen {

namespace {

// Shortest offset from a to b on a ring of length n (for wrap-around distances).
double WrapDelta(double a, double b, double n) {
  double d = b - a;
  while (d > n / 2) d -= n;
  while (d < -n / 2) d += n;
  return d;
}

struct Seed {
  double X, Y;     // centre
  double Ax, Ay;   // unit axis of the first radius
  double R1, R2;   // radii along the axis and across it
  int32_t Colour;  // index into a colour set
  double Tint;     // small brightness variation
};

// Elliptic distance from a pixel to a seed on the torus of size (w, h): 1 on the rim.
double SeedDistance(const Seed& s, double x, double y, double w, double h) {
  const double dx = WrapDelta(s.X, x, w), dy = WrapDelta(s.Y, y, h);
  const double u = (dx * s.Ax + dy * s.Ay) / s.R1, v = (-dx * s.Ay + dy * s.Ax) / s.R2;
  return Sqrt(u * u + v * v);
}

// Seeds on a jittered grid, so that the stones are spread evenly but not in rows.
std::vector<Seed> JitteredSeeds(int32_t cols, int32_t rows, double cell, double jitter, double rMin,
                                double rMax, double squash, int32_t colours, uint64_t seed) {
  Random rnd(seed);
  std::vector<Seed> seeds;
  for (int32_t j = 0; j < rows; ++j) {
    for (int32_t i = 0; i < cols; ++i) {
      Seed s;
      // Centres on the grid lines, so that joints run through the middle of a grid cell and
      // the cell's own edges cut through stones rather than along joints.
      s.X = (i + rnd.Range(-jitter, jitter)) * cell;
      s.Y = (j + rnd.Range(-jitter, jitter)) * cell;
      const double angle = rnd.Range(0, kPi);
      s.Ax = Cos(angle), s.Ay = Sin(angle);
      s.R1 = rnd.Range(rMin, rMax);
      s.R2 = s.R1 * rnd.Range(squash, 1.0);
      s.Colour = rnd.Int(0, colours - 1);
      s.Tint = rnd.Range(-0.08, 0.08);
      seeds.push_back(s);
    }
  }
  return seeds;
}

// Stones spread evenly over the torus of side `size`: random centres moved a few times to the
// middle of the pixels nearest them (wrap-around distances), so that no patch of the cell is
// crowded or bare and the repeated cell shows no grid. Each stone fills most of its share.
std::vector<Seed> RelaxedSeeds(int32_t size, int32_t count, double fill, double squash,
                               int32_t colours, uint64_t seed) {
  Random rnd(seed);
  std::vector<Seed> seeds(static_cast<size_t>(count));
  for (Seed& s : seeds) s.X = rnd.Range(0, size), s.Y = rnd.Range(0, size);
  std::vector<double> sx(seeds.size()), sy(seeds.size()), area(seeds.size());
  for (int32_t round = 0; round < 12; ++round) {
    std::fill(sx.begin(), sx.end(), 0.0), std::fill(sy.begin(), sy.end(), 0.0);
    std::fill(area.begin(), area.end(), 0.0);
    for (int32_t y = 0; y < size; ++y) {
      for (int32_t x = 0; x < size; ++x) {
        size_t best = 0;
        double bestD = 1e9, bx = 0, by = 0;
        for (size_t k = 0; k < seeds.size(); ++k) {
          const double dx = WrapDelta(seeds[k].X, x + 0.5, size);
          const double dy = WrapDelta(seeds[k].Y, y + 0.5, size);
          if (dx * dx + dy * dy < bestD) bestD = dx * dx + dy * dy, best = k, bx = dx, by = dy;
        }
        sx[best] += bx, sy[best] += by, area[best] += 1;
      }
    }
    for (size_t k = 0; k < seeds.size(); ++k) {
      if (area[k] == 0) continue;
      const double nx = seeds[k].X + sx[k] / area[k], ny = seeds[k].Y + sy[k] / area[k];
      seeds[k].X = nx - size * FloorInt(nx / size), seeds[k].Y = ny - size * FloorInt(ny / size);
    }
  }
  for (size_t k = 0; k < seeds.size(); ++k) {
    Seed& s = seeds[k];
    const double angle = rnd.Range(0, kPi);
    s.Ax = Cos(angle), s.Ay = Sin(angle);
    const double ratio = rnd.Range(squash, 1.0);
    // An ellipse of the cell's area, a little smaller so that grass shows between stones.
    const double r = Sqrt(area[k] / kPi) * fill * rnd.Range(0.9, 1.1);
    s.R1 = r / Sqrt(ratio), s.R2 = r * Sqrt(ratio);
    s.Colour = rnd.Int(0, colours - 1);
    s.Tint = rnd.Range(-0.05, 0.05);
  }
  return seeds;
}

// For each pixel: the nearest and second-nearest seed in their own elliptic metric.
struct Nearest {
  int32_t First = -1;
  double D1 = 1e9, D2 = 1e9;
};

Nearest FindNearest(const std::vector<Seed>& seeds, double x, double y, double w, double h) {
  Nearest n;
  for (size_t k = 0; k < seeds.size(); ++k) {
    const double d = SeedDistance(seeds[k], x, y, w, h);
    if (d < n.D1) {
      n.D2 = n.D1, n.D1 = d, n.First = static_cast<int32_t>(k);
    } else if (d < n.D2) {
      n.D2 = d;
    }
  }
  return n;
}

// Light from the upper left, as on the soldiers.
double Light(double nx, double ny, double nz) {
  const double lx = -0.62, ly = -0.50, lz = 0.60;
  const double l = Sqrt(lx * lx + ly * ly + lz * lz);
  return std::max(0.0, (nx * lx + ny * ly + nz * lz) / l);
}

// Quantises a brightness to a few steps for a crisp, hand-drawn look.
double Steps(double v, int32_t steps) {
  return static_cast<double>(FloorInt(v * steps + 0.5)) / steps;
}

}  // namespace

RgbImage GrassCell() {
  const int32_t n = 64;
  RgbImage img(n, n);
  const Rgb dark{48, 92, 34}, mid{62, 112, 40}, light{80, 130, 48};
  // Soft periodic patches of lighter and darker grass.
  for (int32_t y = 0; y < n; ++y) {
    for (int32_t x = 0; x < n; ++x) {
      const double v = PeriodicFbm(x / 16.0, y / 16.0, 4, 3, 11u);
      const double fine = PeriodicNoise(x / 4.0, y / 4.0, 16, 12u);
      const double t = Clamp((v - 0.5) * 1.5 + 0.5 + (fine - 0.5) * 0.45, 0.0, 1.0);
      img.At(x, y) =
          t < 0.5 ? MixRgb(dark, mid, Steps(t * 2, 6)) : MixRgb(mid, light, Steps(t * 2 - 1, 6));
    }
  }
  // Blades: short strokes, dark at the root and lit at the tip, drawn with wrap-around so
  // that the cell has no edges.
  Random rnd(2024);
  const Rgb tips[3] = {{86, 136, 50}, {100, 148, 56}, {114, 160, 64}};
  for (int32_t k = 0; k < 420; ++k) {
    const int32_t x = rnd.Int(0, n - 1), y = rnd.Int(0, n - 1);
    const int32_t len = rnd.Int(2, 4);
    const int32_t lean = rnd.Int(-1, 1);
    const Rgb tip = tips[rnd.Int(0, 2)];
    img.Wrap(x, y + 1) = MixRgb(img.Wrap(x, y + 1), {34, 68, 26}, 0.5);
    for (int32_t i = 0; i < len; ++i) {
      const double t = (i + 1.0) / len;
      const int32_t bx = x + (lean * i) / 2;
      img.Wrap(bx, y - i) = MixRgb(Rgb{50, 96, 34}, tip, t);
    }
  }
  for (Rgb& c : img.Pixels) c = AwayFromKey(c);
  return img;
}

RgbImage PebbleCell() {
  const int32_t n = 32;
  const Rgb colours[5] = {
      {138, 132, 122}, {150, 140, 122}, {134, 122, 106}, {130, 128, 126}, {146, 142, 134}};
  const std::vector<Seed> seeds = RelaxedSeeds(n, 22, 0.74, 0.6, 5, 77);
  RgbImage img(n, n);
  std::vector<int32_t> owner(static_cast<size_t>(n) * n, -1);
  std::vector<double> height(static_cast<size_t>(n) * n, 0.0);
  for (int32_t y = 0; y < n; ++y) {
    for (int32_t x = 0; x < n; ++x) {
      const Nearest nr = FindNearest(seeds, x + 0.5, y + 0.5, n, n);
      if (nr.D1 < 1.0 && nr.D2 - nr.D1 > 0.18) {
        owner[static_cast<size_t>(y) * n + x] = nr.First;
        height[static_cast<size_t>(y) * n + x] = Sqrt(1.0 - nr.D1 * nr.D1);
      }
    }
  }
  auto idx = [&](int32_t x, int32_t y) {
    x = (x % n + n) % n, y = (y % n + n) % n;
    return static_cast<size_t>(y) * n + x;
  };
  for (int32_t y = 0; y < n; ++y) {
    for (int32_t x = 0; x < n; ++x) {
      const int32_t o = owner[idx(x, y)];
      if (o < 0) {
        // Dithered shadow of a stone above and to the left.
        const bool shaded = owner[idx(x - 1, y - 1)] >= 0 || owner[idx(x - 1, y)] >= 0;
        if (shaded && ((x + y) & 1) == 0) img.At(x, y) = {30, 46, 24};
        continue;
      }
      const Seed& s = seeds[static_cast<size_t>(o)];
      const double hx = (height[idx(x + 1, y)] - height[idx(x - 1, y)]) * 0.5;
      const double hy = (height[idx(x, y + 1)] - height[idx(x, y - 1)]) * 0.5;
      const double scale = 3.0;
      const double nx = -hx * scale, ny = -hy * scale, nz = 1.0;
      const double l = Sqrt(nx * nx + ny * ny + nz * nz);
      double b = 0.52 + 0.62 * Light(nx / l, ny / l, nz / l) + s.Tint;
      b = Steps(b, 5);
      Rgb c = Scale(colours[s.Colour], b);
      bool rim = false;
      const int32_t dx[4] = {1, -1, 0, 0}, dy[4] = {0, 0, 1, -1};
      for (int k = 0; k < 4; ++k)
        if (owner[idx(x + dx[k], y + dy[k])] != o) rim = true;
      if (rim) {
        // The lit rim stays light, the rest of the rim darkens: a soft outline.
        const bool litSide = owner[idx(x - 1, y)] != o || owner[idx(x, y - 1)] != o;
        c = litSide ? Scale(colours[s.Colour], 0.78) : Scale(colours[s.Colour], 0.42);
      }
      img.At(x, y) = AwayFromKey(c);
    }
  }
  return img;
}

RgbImage WallCell() {
  const int32_t n = 48;
  const Rgb colours[4] = {{142, 136, 126}, {128, 124, 118}, {150, 140, 122}, {118, 120, 124}};
  // Round-ish stones on a 4 x 4 jittered grid, packed with thin mortar joints.
  const std::vector<Seed> seeds = JitteredSeeds(4, 4, n / 4.0, 0.22, 9.0, 11.0, 0.7, 4, 5150);
  RgbImage img(n, n);
  std::vector<double> ridge(static_cast<size_t>(n) * n);
  std::vector<int32_t> owner(static_cast<size_t>(n) * n);
  for (int32_t y = 0; y < n; ++y) {
    for (int32_t x = 0; x < n; ++x) {
      const Nearest nr = FindNearest(seeds, x + 0.5, y + 0.5, n, n);
      owner[static_cast<size_t>(y) * n + x] = nr.First;
      // Distance to the joint, in the seeds' metric: bevels the stones' edges.
      ridge[static_cast<size_t>(y) * n + x] = nr.D2 - nr.D1;
    }
  }
  auto at = [&](const std::vector<double>& v, int32_t x, int32_t y) {
    x = (x % n + n) % n, y = (y % n + n) % n;
    return v[static_cast<size_t>(y) * n + x];
  };
  for (int32_t y = 0; y < n; ++y) {
    for (int32_t x = 0; x < n; ++x) {
      const double r = at(ridge, x, y);
      const Seed& s = seeds[static_cast<size_t>(owner[static_cast<size_t>(y) * n + x])];
      const double grain = PeriodicFbm(x / 3.0, y / 3.0, 16, 2, 31u);
      const double moss = PeriodicFbm(x / 8.0, y / 8.0, 6, 2, 32u);
      if (r < 0.12) {
        // Mortar joint, darker where it lies deepest, with moss in places.
        Rgb c = r < 0.06 ? Rgb{40, 38, 36} : Rgb{62, 58, 52};
        if (moss > 0.58) c = MixRgb(c, {54, 84, 36}, 0.7);
        img.At(x, y) = c;
        continue;
      }
      auto height = [&](int32_t px, int32_t py) { return std::min(1.0, at(ridge, px, py) / 0.45); };
      const double hx = (height(x + 1, y) - height(x - 1, y)) * 0.5;
      const double hy = (height(x, y + 1) - height(x, y - 1)) * 0.5;
      const double nx = -hx * 4.0, ny = -hy * 4.0, nz = 1.0;
      const double l = Sqrt(nx * nx + ny * ny + nz * nz);
      double b = 0.50 + 0.62 * Light(nx / l, ny / l, nz / l) + s.Tint + (grain - 0.5) * 0.22;
      b = Steps(b, 6);
      Rgb c = Scale(colours[s.Colour], b);
      if (moss > 0.66 && r < 0.3) c = MixRgb(c, {70, 104, 44}, 0.55);
      img.At(x, y) = AwayFromKey(c);
    }
  }
  return img;
}

}  // namespace vd::assetgen
