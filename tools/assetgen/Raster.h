// Raster: plain RGB pixel buffers, deterministic maths and a fixed-seed random source for
// the generated art.
//
// Everything here is meant to give the same bytes on every run and on every IEEE-754
// machine: the trigonometry is our own polynomial (no libm differences), the random source
// is a small hash-based generator of our own, and the library is compiled without
// floating-point contraction.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vd::assetgen {

struct Rgb {
  uint8_t R = 0, G = 0, B = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

// The colour key of every generated picture: pixels of exactly this colour are not drawn.
inline constexpr Rgb kTransparent{255, 0, 255};

// The key as the engine's TColor value (0x00BBGGRR).
inline constexpr uint32_t kTransparentTColor = 0x00FF00FFu;

// An RGB picture, 8 bits per channel, top row first.
struct RgbImage {
  int32_t Width = 0;
  int32_t Height = 0;
  std::vector<Rgb> Pixels;

  RgbImage() = default;
  RgbImage(int32_t width, int32_t height, Rgb fill = kTransparent)
      : Width(width), Height(height), Pixels(static_cast<size_t>(width) * height, fill) {}

  Rgb& At(int32_t x, int32_t y) { return Pixels[static_cast<size_t>(y) * Width + x]; }
  const Rgb& At(int32_t x, int32_t y) const { return Pixels[static_cast<size_t>(y) * Width + x]; }
  bool Inside(int32_t x, int32_t y) const { return x >= 0 && y >= 0 && x < Width && y < Height; }
  // Pixel with wrap-around coordinates (for seamless cells).
  Rgb& Wrap(int32_t x, int32_t y);

  // Copies `src` with its top-left corner at (x, y), clipped; pixels equal to `key` are left
  // out when `keyed`.
  void Blit(const RgbImage& src, int32_t x, int32_t y, bool keyed = true);
  // The rectangle (x, y, w, h) of this picture as a new picture (must lie inside).
  RgbImage Crop(int32_t x, int32_t y, int32_t w, int32_t h) const;
  // The picture enlarged `factor` times with square pixels.
  RgbImage Zoom(int32_t factor) const;
};

// The 5-6-5 value a colour takes on a 16-bit display surface (channels truncated).
uint16_t To565(Rgb c);
// The 5-5-5 value (channels truncated).
uint16_t To555(Rgb c);
// True when an opaque colour could be mistaken for the key once reduced to 16 bits, with
// truncated or rounded channels, in 5-6-5 or 5-5-5.
bool NearKey(Rgb c);
// `c` moved just far enough from the key that NearKey is false.
Rgb AwayFromKey(Rgb c);

// ---------------------------------------------------------------------------------------
// Deterministic maths

inline constexpr double kPi = 3.14159265358979323846;

double Sin(double x);
double Cos(double x);
double Sqrt(double x);  // IEEE square root: exact everywhere
double Clamp(double x, double lo, double hi);
double Mix(double a, double b, double t);
double SmoothStep(double e0, double e1, double x);
int32_t FloorInt(double x);

// Mixes colours channel by channel; t in [0, 1].
Rgb MixRgb(Rgb a, Rgb b, double t);
// Multiplies a colour's channels by `f`, clamped.
Rgb Scale(Rgb c, double f);

// ---------------------------------------------------------------------------------------
// Fixed-seed randomness

// A 32-bit integer hash of (x, y, seed); the basis of the lattice noise.
uint32_t Hash(int32_t x, int32_t y, uint32_t seed);
// Hash mapped to [0, 1).
double Hash01(int32_t x, int32_t y, uint32_t seed);

// A small sequential generator (SplitMix64), seeded explicitly.
class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed) {}
  uint64_t Next();
  // Uniform in [0, 1).
  double Unit();
  // Uniform in [lo, hi).
  double Range(double lo, double hi) { return lo + (hi - lo) * Unit(); }
  // Uniform integer in [lo, hi].
  int32_t Int(int32_t lo, int32_t hi);

 private:
  uint64_t state_;
};

// Value noise that repeats every `period` lattice cells in x and y (so a cell whose side is
// a whole number of periods tiles without seams). Smooth, in [0, 1).
double PeriodicNoise(double x, double y, int32_t period, uint32_t seed);
// Several octaves of PeriodicNoise; octave k has period `period` << k. In [0, 1).
double PeriodicFbm(double x, double y, int32_t period, int32_t octaves, uint32_t seed);

}  // namespace vd::assetgen
