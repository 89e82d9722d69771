/*
 * Checks a wave format record and turns its sample data into floats in 16-bit scale, mono or
 * stereo. ParseWaveFormat fills a TWaveFormatInfo and answers an empty string, or the reason for
 * refusal; DecodeWaveData relies on a record that passed, as it repeats none of the checks. Sample
 * reads one value of any accepted width, and layouts wider than stereo are mixed down with gains
 * from the speaker table.
 */
#include "valdrune/dxsound/WaveFormat.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace vd {

namespace {

constexpr uint16_t kTagPcm = 1, kTagFloat = 3, kTagExtensible = 0xFFFE;
constexpr uint32_t kMinRate = 100, kMaxRate = 200000;
constexpr uint16_t kMaxChannels = 32;
// The sub-format identifiers of the extensible form share these last 14 bytes.
constexpr uint8_t kSubFormatTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                        0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// Reading byte by byte needs no alignment and gives the same value on any host byte order.
uint16_t Le16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | p[1] << 8);
}
uint32_t Le32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// Speaker bits in channel order: front left, front right, centre, low frequency, back left,
// back right, front left/right of centre, back centre, side left, side right, then the top
// positions. Gains onto left and right for the mix-down.
struct TSpeakerGain {
  float L, R;
};
constexpr float kSide = 0.70710678f;
constexpr std::array<TSpeakerGain, 18> kSpeakers = {{{1, 0},
                                                     {0, 1},
                                                     {kSide, kSide},
                                                     {0, 0},  // low frequency: left out
                                                     {kSide, 0},
                                                     {0, kSide},
                                                     {1, 0},
                                                     {0, 1},
                                                     {0.5f, 0.5f},
                                                     {kSide, 0},
                                                     {0, kSide},
                                                     {0.5f, 0.5f},
                                                     {kSide, 0},
                                                     {0.5f, 0.5f},
                                                     {0, kSide},
                                                     {kSide, 0},
                                                     {0.5f, 0.5f},
                                                     {0, kSide}}};

// One sample in 16-bit scale.
float Sample(const TWaveFormatInfo& f, const uint8_t* p) {
  if (f.Float) {
    if (f.Bits == 32) {
      float v;
      uint32_t u = Le32(p);
      std::memcpy(&v, &u, 4);
      // An infinity or NaN becomes silence, as it would otherwise spread through the mix-down and
      // resampling.
      return std::isfinite(v) ? v * 32768.0f : 0.0f;
    }
    uint64_t u = uint64_t{Le32(p)} | uint64_t{Le32(p + 4)} << 32;
    double v;
    std::memcpy(&v, &u, 8);
    return std::isfinite(v) ? static_cast<float>(v * 32768.0) : 0.0f;
  }
  switch (f.Bits) {
    case 8:
      // 8-bit PCM is unsigned with its middle at 128: 0 gives -32768, 128 gives 0 and 255 gives
      // 32512.
      return static_cast<float>((p[0] - 128) * 256);
    case 16:
      return static_cast<float>(static_cast<int16_t>(Le16(p)));
    case 24: {
      // The three bytes go to the top of the word so that the sample's sign bit becomes the sign
      // of the int32; dividing by 65536 returns to 16-bit scale. Bytes 00 00 80 give -32768.
      int32_t v =
          static_cast<int32_t>(uint32_t{p[0]} << 8 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 24);
      return static_cast<float>(v) / 65536.0f;
    }
    default:
      return static_cast<float>(static_cast<int32_t>(Le32(p))) / 65536.0f;
  }
}

}  // namespace

std::string ParseWaveFormat(const void* format, int32_t formatSize, TWaveFormatInfo& info) {
  info = {};
  if (!format || formatSize < 16) return "format record shorter than 16 bytes";
  const auto* f = static_cast<const uint8_t*>(format);
  uint16_t tag = Le16(f);
  info.Channels = Le16(f + 2);
  info.Rate = Le32(f + 4);
  info.BlockAlign = Le16(f + 12);
  info.Bits = Le16(f + 14);
  if (tag == kTagExtensible) {
    // The extension's size is stored at offset 16 and must cover its 22 bytes, which follow at
    // offset 18: 18 + 22 = 40.
    if (formatSize < 40 || Le16(f + 16) < 22) return "extensible format record too short";
    info.ChannelMask = Le32(f + 20);
    // The sub-format identifier starts at offset 24. Its second byte must be 0 and its tail the
    // shared one, which leaves the first byte as the tag to judge below.
    if (std::memcmp(f + 26, kSubFormatTail, sizeof kSubFormatTail) != 0 || f[25] != 0)
      return "unknown extensible sub-format";
    tag = f[24];
  }
  if (tag == kTagFloat) {
    info.Float = true;
    if (info.Bits != 32 && info.Bits != 64) return "float samples of other than 32 or 64 bits";
  } else if (tag == kTagPcm) {
    if (info.Bits != 8 && info.Bits != 16 && info.Bits != 24 && info.Bits != 32)
      return "PCM samples of other than 8, 16, 24 or 32 bits";
  } else {
    return "format tag " + std::to_string(tag) + " (neither PCM nor float)";
  }
  if (info.Channels < 1 || info.Channels > kMaxChannels) return "channel count out of range";
  if (info.Rate < kMinRate || info.Rate > kMaxRate) return "sample rate out of range";
  // Frames must be packed without padding, such as 4 bytes for 16-bit stereo, because the decoder
  // steps by sample width within them.
  if (info.BlockAlign != info.Channels * (info.Bits / 8)) return "inconsistent block alignment";
  return {};
}

std::vector<float> DecodeWaveData(const TWaveFormatInfo& info, const void* data, uint32_t frames,
                                  uint16_t& channelsOut) {
  // The data must hold frames * BlockAlign bytes; CreateBuffer ensures this by dividing the size
  // to get frames.
  const auto* src = static_cast<const uint8_t*>(data);
  const uint16_t ch = info.Channels;
  const size_t bytes = info.Bits / 8;
  channelsOut = ch <= 2 ? ch : 2;
  std::vector<float> out(size_t(frames) * channelsOut);
  if (ch <= 2) {
    for (size_t i = 0; i < out.size(); ++i) out[i] = Sample(info, src + i * bytes);
    return out;
  }
  // Mix-down: each channel takes the next speaker position of the mask (or of the usual
  // order when none is given); the gains are scaled so that no side can exceed full scale.
  std::vector<TSpeakerGain> gains;
  uint32_t mask = info.ChannelMask ? info.ChannelMask : ~0u;
  // A mask of 0x3F with six channels takes front left, front right, centre, low frequency, back
  // left and back right. With a mask of 0x3 and three channels, the third goes half to each side.
  for (size_t bit = 0; bit < kSpeakers.size() && gains.size() < ch; ++bit)
    if (mask >> bit & 1u) gains.push_back(kSpeakers[bit]);
  while (gains.size() < ch) gains.push_back({0.5f, 0.5f});  // positions beyond the mask
  float sumL = 0, sumR = 0;
  for (const TSpeakerGain& g : gains) {
    sumL += g.L;
    sumR += g.R;
  }
  // For six channels under mask 0x3F each side sums to 1 + 2 * 0.7071 = 2.414, so norm is about
  // 0.414. The 1.0 keeps layouts with small sums from being amplified and rules out a division by
  // zero.
  const float norm = 1.0f / std::max({sumL, sumR, 1.0f});
  for (uint32_t n = 0; n < frames; ++n) {
    const uint8_t* p = src + size_t(n) * info.BlockAlign;
    float l = 0, r = 0;
    for (uint16_t c = 0; c < ch; ++c) {
      float s = Sample(info, p + c * bytes);
      l += s * gains[c].L;
      r += s * gains[c].R;
    }
    out[2 * size_t(n)] = l * norm;
    out[2 * size_t(n) + 1] = r * norm;
  }
  return out;
}

}  // namespace vd
