/*
 * Provides the pixel operations, colour packing and repeatable maths behind the generated art. The
 * noise is layered: Hash scrambles lattice coordinates, Hash01 makes a fraction of that,
 * PeriodicNoise blends four such values and PeriodicFbm sums octaves of the blend. At does no
 * bounds check, so Blit clips and Wrap folds coordinates first, while Crop relies on its caller.
 * Random carries state from call to call, so its results depend on call order; the noise depends
 * on its arguments alone.
 */
#include "tools/assetgen/Raster.h"

#include <cmath>

namespace vd::assetgen {

Rgb& RgbImage::Wrap(int32_t x, int32_t y) {
  x %= Width;
  y %= Height;
  // % keeps the sign of the left operand: with Width 32, -1 stays -1 and becomes 31 here.
  if (x < 0) x += Width;
  if (y < 0) y += Height;
  return At(x, y);
}

void RgbImage::Blit(const RgbImage& src, int32_t x, int32_t y, bool keyed) {
  for (int32_t sy = 0; sy < src.Height; ++sy) {
    for (int32_t sx = 0; sx < src.Width; ++sx) {
      const Rgb c = src.At(sx, sy);
      if (keyed && c == kTransparent) continue;
      if (Inside(x + sx, y + sy)) At(x + sx, y + sy) = c;
    }
  }
}

RgbImage RgbImage::Crop(int32_t x, int32_t y, int32_t w, int32_t h) const {
  RgbImage out(w, h);
  for (int32_t j = 0; j < h; ++j)
    for (int32_t i = 0; i < w; ++i) out.At(i, j) = At(x + i, y + j);
  return out;
}

RgbImage RgbImage::Zoom(int32_t factor) const {
  RgbImage out(Width * factor, Height * factor);
  for (int32_t y = 0; y < out.Height; ++y)
    for (int32_t x = 0; x < out.Width; ++x) out.At(x, y) = At(x / factor, y / factor);
  return out;
}

uint16_t To565(Rgb c) {
  // Green keeps 6 bits and the others 5, so the key (255, 0, 255) becomes 0xF81F.
  return static_cast<uint16_t>(((c.R >> 3) << 11) | ((c.G >> 2) << 5) | (c.B >> 3));
}

uint16_t To555(Rgb c) {
  return static_cast<uint16_t>(((c.R >> 3) << 10) | ((c.G >> 3) << 5) | (c.B >> 3));
}

bool NearKey(Rgb c) {
  // A reduction to 5 bits, truncated or rounded, keeps a channel at the key's 0 only below
  // 12 and at its 31 only from 240 up; staying outside that box is safe for every variant.
  return c.R >= 240 && c.B >= 240 && c.G < 12;
}

Rgb AwayFromKey(Rgb c) {
  // 12 is the lowest green that NearKey rejects, so (255, 3, 255) becomes (255, 12, 255). The
  // exact key is moved as well; callers that want to keep it must test for it first, as Quantize
  // does.
  if (NearKey(c)) c.G = 12;
  return c;
}

double Sin(double x) {
  // Reduce to [-pi, pi], then to [-pi/2, pi/2], then a Taylor polynomial: accurate to
  // about 1e-12 and the same on every IEEE machine.
  const double twoPi = 2.0 * kPi;
  // Subtracts the nearest whole number of turns: 7 is closest to one turn and leaves about 0.717.
  double r = x - twoPi * std::floor(x / twoPi + 0.5);
  // sin(pi - r) equals sin(r), so 3 folds to about 0.142, where the polynomial converges quickly.
  if (r > kPi / 2) r = kPi - r;
  if (r < -kPi / 2) r = -kPi - r;
  const double r2 = r * r;
  double term = r, sum = r;
  for (int n = 1; n <= 8; ++n) {
    // Each term comes from the one before: -r2 / 6 for n = 1, then -r2 / 20 for n = 2, ending at
    // the 17th power.
    term *= -r2 / ((2.0 * n) * (2.0 * n + 1.0));
    sum += term;
  }
  return sum;
}

double Cos(double x) {
  return Sin(x + kPi / 2);
}

double Sqrt(double x) {
  return x <= 0 ? 0.0 : std::sqrt(x);
}

double Clamp(double x, double lo, double hi) {
  return x < lo ? lo : (x > hi ? hi : x);
}

double Mix(double a, double b, double t) {
  return a + (b - a) * t;
}

double SmoothStep(double e0, double e1, double x) {
  // The edges must differ, or this divides by zero. SmoothStep(0, 10, 2.5) has t = 0.25 and gives
  // 0.15625.
  const double t = Clamp((x - e0) / (e1 - e0), 0.0, 1.0);
  return t * t * (3.0 - 2.0 * t);
}

int32_t FloorInt(double x) {
  // Rounds down, not towards zero: -0.5 gives -1. PeriodicNoise needs this to keep its fractions
  // at 0 or above for negative coordinates.
  return static_cast<int32_t>(std::floor(x));
}

static uint8_t Channel(double v) {
  v = Clamp(v, 0.0, 255.0);
  return static_cast<uint8_t>(v + 0.5 > 255.0 ? 255.0 : v + 0.5);
}

Rgb MixRgb(Rgb a, Rgb b, double t) {
  return {Channel(Mix(a.R, b.R, t)), Channel(Mix(a.G, b.G, t)), Channel(Mix(a.B, b.B, t))};
}

Rgb Scale(Rgb c, double f) {
  return {Channel(c.R * f), Channel(c.G * f), Channel(c.B * f)};
}

uint32_t Hash(int32_t x, int32_t y, uint32_t seed) {
  uint32_t h = seed * 0x9E3779B9u;
  h ^= static_cast<uint32_t>(x) * 0x85EBCA6Bu;
  h = (h << 13) | (h >> 19);
  h ^= static_cast<uint32_t>(y) * 0xC2B2AE35u;
  h ^= h >> 16;
  h *= 0x7FEB352Du;
  h ^= h >> 15;
  h *= 0x846CA68Bu;
  h ^= h >> 16;
  return h;
}

double Hash01(int32_t x, int32_t y, uint32_t seed) {
  // The top 24 bits divided by 2^24, so the largest result stays just below 1.
  return (Hash(x, y, seed) >> 8) * (1.0 / 16777216.0);
}

uint64_t Random::Next() {
  uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

double Random::Unit() {
  // 53 bits fill a double's precision exactly, so the result is not rounded up to 1.
  return (Next() >> 11) * (1.0 / 9007199254740992.0);
}

int32_t Random::Int(int32_t lo, int32_t hi) {
  // Widened to 64 bits so that the full int32_t range does not overflow. `lo` must not exceed
  // `hi`; Int(1, 6) has span 6 and adds 0 to 5 to 1.
  const uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(hi) - lo + 1);
  return static_cast<int32_t>(lo + static_cast<int64_t>(Next() % span));
}

double PeriodicNoise(double x, double y, int32_t period, uint32_t seed) {
  const int32_t x0 = FloorInt(x), y0 = FloorInt(y);
  const double fx = x - x0, fy = y - y0;
  auto lattice = [&](int32_t i, int32_t j) {
    // Wrapping the lattice point makes the noise tile: with period 8, the right neighbour of
    // column 7 is column 0.
    i %= period;
    j %= period;
    if (i < 0) i += period;
    if (j < 0) j += period;
    return Hash01(i, j, seed);
  };
  // These weights have zero slope at both ends, so no creases show along the cell borders.
  const double sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
  const double a = Mix(lattice(x0, y0), lattice(x0 + 1, y0), sx);
  const double b = Mix(lattice(x0, y0 + 1), lattice(x0 + 1, y0 + 1), sx);
  return Mix(a, b, sy);
}

double PeriodicFbm(double x, double y, int32_t period, int32_t octaves, uint32_t seed) {
  double sum = 0, weight = 0, amp = 1, freq = 1;
  for (int32_t k = 0; k < octaves; ++k) {
    // The period grows with the frequency, so all octaves repeat over the same distance: period 4
    // becomes 8, then 16. The seed changes too, or the octaves would share lattice values.
    sum += amp * PeriodicNoise(x * freq, y * freq, period * static_cast<int32_t>(freq),
                               seed + 101u * static_cast<uint32_t>(k));
    weight += amp;
    amp *= 0.5;
    freq *= 2;
  }
  // Dividing by the summed weights (1.75 for three octaves) brings the result back to the range of
  // one octave. `octaves` must be at least 1.
  return sum / weight;
}

}  // namespace vd::assetgen
