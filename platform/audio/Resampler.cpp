#include "valdrune/audio/Resampler.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace vd {

namespace {

constexpr int kZeroCrossings = 24;      // one side of the kernel, in cutoff periods
constexpr int kTableSteps = 512;        // table entries per zero crossing
constexpr double kBeta = 8.5;           // Kaiser window: about -85 dB stop band
constexpr double kPassFraction = 0.94;  // cutoff as a fraction of the lower Nyquist

double BesselI0(double x) {
  double sum = 1, term = 1;
  for (int k = 1; k < 50; ++k) {
    term *= (x / (2 * k)) * (x / (2 * k));
    sum += term;
    if (term < 1e-12 * sum) break;
  }
  return sum;
}

// The windowed sinc of the unit cutoff, sampled from 0 to kZeroCrossings.
const std::vector<double>& KernelTable() {
  static const std::vector<double> table = [] {
    const int n = kZeroCrossings * kTableSteps;
    std::vector<double> t(size_t(n) + 2, 0.0);
    const double i0b = BesselI0(kBeta);
    for (int i = 0; i <= n; ++i) {
      double u = static_cast<double>(i) / kTableSteps;
      double sinc = i == 0 ? 1.0 : std::sin(M_PI * u) / (M_PI * u);
      double w = u / kZeroCrossings;
      t[size_t(i)] = sinc * BesselI0(kBeta * std::sqrt(std::max(0.0, 1 - w * w))) / i0b;
    }
    return t;
  }();
  return table;
}

}  // namespace

std::vector<float> ResampleBandLimited(const float* in, uint32_t frames, uint32_t channels,
                                       uint32_t fromRate, uint32_t toRate) {
  const uint64_t outFrames = (uint64_t{frames} * toRate + fromRate - 1) / fromRate;
  std::vector<float> out(size_t(outFrames) * channels, 0.0f);
  if (frames == 0 || channels == 0) return out;
  const std::vector<double>& table = KernelTable();
  // Cutoff in cycles per source frame; the kernel is sinc(2 fc x), x in source frames.
  const double ratio = static_cast<double>(toRate) / fromRate;
  const double fc = 0.5 * std::min(1.0, ratio) * kPassFraction;
  const double scale = 2 * fc;
  const double half = kZeroCrossings / scale;  // kernel half-width in source frames
  std::vector<double> acc(channels);
  for (uint64_t n = 0; n < outFrames; ++n) {
    const double t = static_cast<double>(n) / ratio;
    const int64_t first = std::max<int64_t>(0, static_cast<int64_t>(std::ceil(t - half)));
    const int64_t last =
        std::min<int64_t>(int64_t{frames} - 1, static_cast<int64_t>(std::floor(t + half)));
    std::fill(acc.begin(), acc.end(), 0.0);
    for (int64_t k = first; k <= last; ++k) {
      double u = std::abs(t - static_cast<double>(k)) * scale * kTableSteps;
      size_t i = static_cast<size_t>(u);
      if (i >= table.size() - 1) continue;
      double f = u - static_cast<double>(i);
      double h = scale * (table[i] + (table[i + 1] - table[i]) * f);
      const float* s = in + size_t(k) * channels;
      for (uint32_t c = 0; c < channels; ++c) acc[c] += h * s[c];
    }
    float* o = out.data() + size_t(n) * channels;
    for (uint32_t c = 0; c < channels; ++c) o[c] = static_cast<float>(acc[c]);
  }
  return out;
}

}  // namespace vd
