// One pixel of a blended copy at a time: the reference, and the tails of the vector rows.
#pragma once

#include <algorithm>
#include <cstdint>

#include "valdrune/graphics/BlitBlend.h"

namespace vd::blit::blend_detail {

constexpr int32_t BytesOf(TBlendFormat f) {
  return f == TBlendFormat::RGB888 ? 3 : f == TBlendFormat::XRGB8888 ? 4 : 2;
}

inline uint32_t LoadRaw(const uint8_t* p, int32_t bytes) {
  uint32_t v = 0;
  for (int32_t i = 0; i < bytes; ++i) v |= static_cast<uint32_t>(p[i]) << (8 * i);
  return v;
}

inline void StoreRaw(uint8_t* p, int32_t bytes, uint32_t v) {
  for (int32_t i = 0; i < bytes; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// A raw pixel as 0x00RRGGBB; 5- and 6-bit channels widen by repeating their top bits.
inline uint32_t Expand(TBlendFormat f, uint32_t v) {
  const auto w5 = [](uint32_t x) { return (x << 3) | (x >> 2); };
  const auto w6 = [](uint32_t x) { return (x << 2) | (x >> 4); };
  switch (f) {
    case TBlendFormat::RGB555:
      return w5((v >> 10) & 31) << 16 | w5((v >> 5) & 31) << 8 | w5(v & 31);
    case TBlendFormat::RGB565:
      return w5((v >> 11) & 31) << 16 | w6((v >> 5) & 63) << 8 | w5(v & 31);
    default:
      return v & 0xFFFFFF;
  }
}

// 0x00RRGGBB as a raw pixel, channels cut to their top bits; `old` gives the bits the
// layout does not use (the top bit of 5-5-5, the unused byte of 32 bits), which are kept.
inline uint32_t Reduce(TBlendFormat f, uint32_t rgb, uint32_t old) {
  const uint32_t r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
  switch (f) {
    case TBlendFormat::RGB555:
      return (old & 0x8000) | (r >> 3) << 10 | (g >> 3) << 5 | (b >> 3);
    case TBlendFormat::RGB565:
      return (r >> 3) << 11 | (g >> 2) << 5 | (b >> 3);
    case TBlendFormat::RGB888:
      return rgb;
    default:
      return (old & 0xFF000000u) | rgb;
  }
}

// One channel mixed.
inline uint32_t Mix(TBlendMode mode, uint32_t s, uint32_t d, uint32_t a) {
  if (mode == TBlendMode::Add) return std::min<uint32_t>(255, d + Div255(s * a));
  return Div255(s * a + d * (255 - a));
}

// `count` pixels of one row of `c` (source pixels `srcBytes` apart).
inline void BlendPixels(const TBlendCopy& c, const uint8_t* s, uint8_t* d, int32_t count,
                        int32_t srcBytes) {
  const int32_t dstBytes = BytesOf(c.format);
  const uint32_t keyMask = srcBytes >= 4 ? 0xFFFFFFFFu : (1u << (8 * srcBytes)) - 1u;
  const uint32_t key = c.key & keyMask;
  for (int32_t x = 0; x < count; ++x, s += srcBytes, d += dstBytes) {
    uint32_t src, a;
    if (c.argbSource) {
      const uint32_t p = LoadRaw(s, 4);
      src = p & 0xFFFFFF;
      a = c.alpha == 255 ? p >> 24 : Div255((p >> 24) * c.alpha);
    } else {
      const uint32_t raw = LoadRaw(s, srcBytes);
      if (c.keyed && raw == key) continue;
      src = Expand(c.format, raw);
      a = c.alpha;
    }
    if (a == 0) continue;  // the mix would give the destination back
    const uint32_t old = LoadRaw(d, dstBytes), dst = Expand(c.format, old);
    const uint32_t rgb = Mix(c.mode, src >> 16 & 0xFF, dst >> 16 & 0xFF, a) << 16 |
                         Mix(c.mode, src >> 8 & 0xFF, dst >> 8 & 0xFF, a) << 8 |
                         Mix(c.mode, src & 0xFF, dst & 0xFF, a);
    StoreRaw(d, dstBytes, Reduce(c.format, rgb, old));
  }
}

}  // namespace vd::blit::blend_detail
