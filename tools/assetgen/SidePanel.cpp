#include "tools/assetgen/SidePanel.h"

#include <algorithm>
#include <functional>
#include <vector>

namespace vd::assetgen {

namespace {

struct Colour {
  double R, G, B;
};

// A picture being carved: a colour and a height per pixel. Shapes are signed distance
// functions (negative inside); raising a shape bevels its edge over `bevel` pixels.
class Carving {
 public:
  Carving(int32_t w, int32_t h) : w_(w), h_(h), colour_(size_t(w) * h), height_(size_t(w) * h) {}

  using Sdf = std::function<double(double, double)>;
  using Paint = std::function<Colour(int32_t, int32_t)>;

  // Within the shape: colour := paint, height := base + amount * bevel profile (replacing
  // when `absolute`, adding otherwise).
  void Shape(const Sdf& sdf, const Paint& paint, double amount, double bevel, bool absolute = true,
             double base = 0) {
    for (int32_t y = 0; y < h_; ++y) {
      for (int32_t x = 0; x < w_; ++x) {
        const double d = sdf(x + 0.5, y + 0.5);
        if (d >= 0) continue;
        const double t = SmoothStep(0.0, 1.0, -d / bevel);
        const size_t i = size_t(y) * w_ + x;
        if (paint) colour_[i] = paint(x, y);
        height_[i] = absolute ? base + amount * t : height_[i] + amount * t;
      }
    }
  }
  // Tints the colour within the shape, leaving the height.
  void Tint(const Sdf& sdf, Colour c, double amount) {
    for (int32_t y = 0; y < h_; ++y)
      for (int32_t x = 0; x < w_; ++x)
        if (sdf(x + 0.5, y + 0.5) < 0) {
          Colour& k = colour_[size_t(y) * w_ + x];
          k = {Mix(k.R, c.R, amount), Mix(k.G, c.G, amount), Mix(k.B, c.B, amount)};
        }
  }

  RgbImage Render() const {
    RgbImage img(w_, h_);
    auto H = [&](int32_t x, int32_t y) {
      x = std::clamp(x, 0, w_ - 1), y = std::clamp(y, 0, h_ - 1);
      return height_[size_t(y) * w_ + x];
    };
    const double lx = -0.58, ly = -0.52, lz = 0.63;
    for (int32_t y = 0; y < h_; ++y) {
      for (int32_t x = 0; x < w_; ++x) {
        const double nx = -(H(x + 1, y) - H(x - 1, y)) * 0.5;
        const double ny = -(H(x, y + 1) - H(x, y - 1)) * 0.5;
        const double l = Sqrt(nx * nx + ny * ny + 1.0);
        double b = 0.62 + 0.55 * std::max(0.0, (nx * lx + ny * ly + lz) / l) - 0.35 * lz;
        // Raised parts cast a short shadow to the lower right.
        if (H(x - 2, y - 2) > H(x, y) + 1.2 || H(x - 1, y - 1) > H(x, y) + 1.2) b *= 0.68;
        const Colour c = colour_[size_t(y) * w_ + x];
        img.At(x, y) = AwayFromKey({static_cast<uint8_t>(Clamp(c.R * b, 0, 255)),
                                    static_cast<uint8_t>(Clamp(c.G * b, 0, 255)),
                                    static_cast<uint8_t>(Clamp(c.B * b, 0, 255))});
      }
    }
    return img;
  }

 private:
  int32_t w_, h_;
  std::vector<Colour> colour_;
  std::vector<double> height_;
};

double BoxSdf(double x, double y, double cx, double cy, double hw, double hh, double round = 0) {
  const double qx = std::abs(x - cx) - (hw - round), qy = std::abs(y - cy) - (hh - round);
  const double ox = std::max(qx, 0.0), oy = std::max(qy, 0.0);
  return Sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0) - round;
}

double CircleSdf(double x, double y, double cx, double cy, double r) {
  return Sqrt((x - cx) * (x - cx) + (y - cy) * (y - cy)) - r;
}

// A heater shield: flat top at `top`, sides that curve in to a point `height` below.
double ShieldSdf(double x, double y, double cx, double top, double halfWidth, double height) {
  // Each side is an arc of a circle centred level with the top on the far side.
  const double a = (height * height - halfWidth * halfWidth) / (2.0 * halfWidth);
  const double r = a + halfWidth;
  const double left = CircleSdf(x, y, cx + a, top, r);
  const double right = CircleSdf(x, y, cx - a, top, r);
  return std::max(std::max(left, right), top - y);
}

Colour Noisy(Colour c, int32_t x, int32_t y, double amount, uint32_t seed) {
  const double n = (PeriodicFbm(x / 6.0, y / 6.0, 64, 3, seed) - 0.5) * 2.0 * amount;
  const double g = (Hash01(x, y, seed + 7) - 0.5) * amount * 0.5;
  const double f = 1.0 + n + g;
  return {c.R * f, c.G * f, c.B * f};
}

}  // namespace

RgbImage SidePanelPicture() {
  const int32_t w = kPanelWidth, h = kPanelHeight;
  Carving cv(w, h);

  // Ashlar: courses of dressed stone blocks with sunk joints.
  const Colour stone{128, 118, 104};
  {
    const int32_t course = 36;
    for (int32_t row = 0; row * course < h; ++row) {
      int32_t x = -((row * 23) % 50);
      int32_t k = 0;
      while (x < w) {
        const int32_t bw = 44 + static_cast<int32_t>(Hash(row, k, 5u) % 30u);
        const double tint = 0.9 + 0.2 * Hash01(row, k, 6u);
        const double cx = x + bw / 2.0, cy = row * course + course / 2.0;
        const double hw = bw / 2.0 - 1.0, hh = course / 2.0 - 1.0;
        cv.Shape(
            [=](double px, double py) { return BoxSdf(px, py, cx, cy, hw, hh, 1.5); },
            [=](int32_t px, int32_t py) {
              return Noisy({stone.R * tint, stone.G * tint, stone.B * tint}, px, py, 0.10, 41u);
            },
            2.0, 2.0);
        x += bw;
        ++k;
      }
    }
  }

  // Frame: a raised border, and two carved bands that split the panel.
  const Colour frameStone{146, 134, 116};
  auto frame = [&](double x0, double y0, double x1, double y1, double width) {
    cv.Shape(
        [=](double px, double py) {
          const double outer =
              BoxSdf(px, py, (x0 + x1) / 2, (y0 + y1) / 2, (x1 - x0) / 2, (y1 - y0) / 2, 2.0);
          const double inner = BoxSdf(px, py, (x0 + x1) / 2, (y0 + y1) / 2, (x1 - x0) / 2 - width,
                                      (y1 - y0) / 2 - width, 1.0);
          return std::max(outer, -inner);
        },
        [&](int32_t px, int32_t py) { return Noisy(frameStone, px, py, 0.07, 43u); }, 4.5, 3.0,
        true, 2.0);
  };
  frame(0, 0, w, h, 9);
  frame(14, 14, w - 14, 200, 4);
  frame(14, 392, w - 14, h - 14, 4);

  // Coat of arms: a heater shield, red and blue per pale, with a light stone tower.
  const double sx = 100, sTop = 34, sHalf = 52, sHeight = 146;
  const Colour gold{214, 170, 70}, red{168, 34, 36}, blue{40, 62, 138}, tower{226, 216, 190};
  cv.Shape(
      [=](double px, double py) { return ShieldSdf(px, py, sx, sTop, sHalf + 5, sHeight + 9); },
      [&](int32_t px, int32_t py) { return Noisy(gold, px, py, 0.06, 44u); }, 6.0, 3.0, true, 2.0);
  cv.Shape([=](double px, double py) { return ShieldSdf(px, py, sx, sTop + 5, sHalf, sHeight); },
           [=](int32_t px, int32_t py) { return Noisy(px < sx ? red : blue, px, py, 0.05, 45u); },
           -1.5, 1.5, true, 8.0);
  auto towerSdf = [=](double px, double py) {
    double d = BoxSdf(px, py, sx, 112, 18, 34, 0.5);  // keep
    for (int k = -1; k <= 1; ++k)                     // merlons
      d = std::min(d, BoxSdf(px, py, sx + k * 13, 74, 4.5, 5, 0.5));
    d = std::max(d, -BoxSdf(px, py, sx, 136, 7, 10, 0.5));  // gate
    d = std::max(d, -CircleSdf(px, py, sx, 126, 7));
    d = std::max(d, -BoxSdf(px, py, sx, 100, 2.2, 5, 0.5));  // window
    return d;
  };
  cv.Shape(
      towerSdf, [&](int32_t px, int32_t py) { return Noisy(tower, px, py, 0.05, 46u); }, 2.5, 1.5,
      false);

  // Medallion for the arrows: a bronze ring around a flat parchment disc. Each arrow sits on
  // a light, smooth pad inside a thin groove, with nothing else drawn beneath it.
  const double mx = 95, my = 295;
  const Colour bronze{176, 128, 66}, parchment{226, 206, 160}, pad{255, 246, 216};
  cv.Shape([=](double px, double py) { return CircleSdf(px, py, mx, my, 84); },
           [&](int32_t px, int32_t py) { return Noisy(bronze, px, py, 0.06, 47u); }, 5.0, 3.0, true,
           2.0);
  cv.Shape([=](double px, double py) { return CircleSdf(px, py, mx, my, 75); },
           [&](int32_t px, int32_t py) { return Noisy(parchment, px, py, 0.04, 48u); }, -3.0, 2.0,
           true, 7.0);
  for (int k = 0; k < 12; ++k) {  // rivets on the ring
    const double a = k * kPi / 6 + kPi / 12;
    const double rx = mx + 79.5 * Cos(a), ry = my + 79.5 * Sin(a);
    cv.Shape([=](double px, double py) { return CircleSdf(px, py, rx, ry, 2.2); },
             [&](int32_t, int32_t) {
               return Colour{208, 170, 104};
             },
             1.5, 1.5, false);
  }
  // A faint rose on the diagonals only, so the four cardinal places stay calm.
  const Colour ink{150, 122, 84};
  for (int k = 0; k < 4; ++k) {
    const double a = kPi / 4 + k * kPi / 2;
    const double dx = Cos(a), dy = Sin(a);
    cv.Tint(
        [=](double px, double py) {
          const double u = (px - mx) * dx + (py - my) * dy;
          const double v = -(px - mx) * dy + (py - my) * dx;
          if (u < 6 || u > 58) return 1.0;
          return std::abs(v) - (58 - u) * 0.12;
        },
        ink, 0.45);
  }
  cv.Shape([=](double px, double py) { return CircleSdf(px, py, mx, my, 7); },
           [&](int32_t, int32_t) { return bronze; }, 2.0, 2.0, false);
  for (const PanelSlot& s : kArrowSlots) {
    const double cx = s.Left + s.Width / 2.0, cy = s.Top + s.Height / 2.0;
    const double hw = s.Width / 2.0 + 3, hh = s.Height / 2.0 + 3;
    cv.Shape(
        [=](double px, double py) {
          return std::abs(BoxSdf(px, py, cx, cy, hw + 1.5, hh + 1.5, 9.5)) - 1.0;
        },
        nullptr, -1.2, 1.0, false);
    cv.Shape([=](double px, double py) { return BoxSdf(px, py, cx, cy, hw, hh, 8); },
             [&](int32_t px, int32_t py) { return Noisy(pad, px, py, 0.015, 49u); }, 0.0, 1.0,
             false);
  }

  // A parchment scroll with faint lines of writing and a red seal.
  const double top = 410, bottom = 566, left = 30, right = 170;
  cv.Shape(
      [=](double px, double py) {
        return BoxSdf(px, py, 100, (top + bottom) / 2, (right - left) / 2, (bottom - top) / 2, 1);
      },
      [&](int32_t px, int32_t py) { return Noisy(parchment, px, py, 0.05, 50u); }, 1.5, 2.0, true,
      2.0);
  for (double ry : {top, bottom}) {
    cv.Shape([=](double px,
                 double py) { return BoxSdf(px, py, 100, ry, (right - left) / 2 + 6, 6, 5.5); },
             [&](int32_t px, int32_t py) {
               return Noisy({214, 190, 140}, px, py, 0.05, 51u);
             },
             4.0, 5.0, true, 2.0);
  }
  Random rnd(99);
  for (int32_t line = 0; line < 9; ++line) {
    const double ly = top + 20 + line * 13;
    double x = left + 12 + (line == 0 ? 14 : 0);
    const double end = right - 12 - (line == 8 ? 50 : rnd.Range(0, 18));
    while (x < end) {
      const double len = rnd.Range(6, 20);
      const double x0 = x, x1 = std::min(end, x + len);
      cv.Tint([=](double px,
                  double py) { return BoxSdf(px, py, (x0 + x1) / 2, ly, (x1 - x0) / 2, 1.2, 1); },
              {96, 70, 44}, 0.55);
      x = x1 + rnd.Range(3, 6);
    }
  }
  cv.Shape([=](double px, double py) { return CircleSdf(px, py, 144, 546, 10); },
           [&](int32_t px, int32_t py) {
             return Noisy({168, 30, 32}, px, py, 0.08, 52u);
           },
           3.0, 3.0, false);
  cv.Shape([=](double px, double py) { return CircleSdf(px, py, 144, 546, 5); }, nullptr, -1.0, 1.0,
           false);

  return cv.Render();
}

}  // namespace vd::assetgen
