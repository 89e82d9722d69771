// WaveFormat: reading a wave format record and its sample data into the mixer's form.
//
// Playable: PCM of 8, 16, 24 or 32 bits and IEEE float of 32 or 64 bits, plain or in the
// extensible form (tag 0xFFFE with the PCM or float sub-format), 1 to 32 channels (more
// than two are mixed down to stereo by their speaker positions), 100 to 200000 Hz.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vd {

// What a format record describes.
struct TWaveFormatInfo {
  // IEEE float samples (else integer PCM) and the channel count, 1..32 when playable.
  bool Float = false;
  uint16_t Channels = 0;
  uint16_t Bits = 0;        // container bits per sample
  uint16_t BlockAlign = 0;  // bytes per frame
  // Frames per second (Hz), 100..200000 when playable.
  uint32_t Rate = 0;
  uint32_t ChannelMask = 0;  // speaker positions (extensible form), 0 when not given
};

// Reads a format record (`formatSize` bytes, little-endian) into `info`, reset first and
// filled as far as read even when unplayable; answers an empty string when it is playable,
// else why not (e.g. "format record shorter than 16 bytes", "sample rate out of range").
std::string ParseWaveFormat(const void* format, int32_t formatSize, TWaveFormatInfo& info);

// Decodes whole frames of `data` in the format `info` into interleaved samples in 16-bit
// scale (full scale 32768), mono or stereo; `channelsOut` receives 1 or 2. `info` must be
// playable and `data` hold frames x BlockAlign bytes (unchecked); float NaNs and infinities
// become 0, and more than two channels are mixed down without exceeding full scale.
std::vector<float> DecodeWaveData(const TWaveFormatInfo& info, const void* data, uint32_t frames,
                                  uint16_t& channelsOut);

}  // namespace vd
