// Resampler: band-limited rate conversion of whole sounds (a Kaiser-windowed sinc), used
// once when a sound buffer is made so that playing it costs no more than a copy.
#pragma once

#include <cstdint>
#include <vector>

namespace vd {

// Converts `frames` interleaved frames of `channels` channels from `fromRate` to `toRate`
// (both > 0). The result has ceil(frames * toRate / fromRate) frames; content above the
// lower of the two Nyquist frequencies is filtered out, the passband keeps its level.
std::vector<float> ResampleBandLimited(const float* in, uint32_t frames, uint32_t channels,
                                       uint32_t fromRate, uint32_t toRate);

}  // namespace vd
