// BlitBlend: the pixel loops behind TDirectDrawSurface::DrawBlend, translucent copies.
//
// A blended copy mixes source pixels into the destination per 8-bit channel. The source
// is either ARGB (per-pixel alpha, times the copy's constant alpha) or opaque pixels of
// the destination's own format (the constant alpha alone; pixels equal to a colour key
// may be left out). 16-bit destinations are widened to 8 bits a channel (repeating their
// top bits), mixed, and cut back to their top bits, as ConvertRGB cuts colours.
//
// Like the other blitters, each copy has a scalar reference (BlendCopyScalar) and the form
// DrawBlend uses, on the SSE2 baseline or in AVX2, chosen by the processor and by
// ForcePath (Blit.h). Every path gives the reference's bytes exactly.
#pragma once

#include <cstdint>

namespace vd {

// How a blended copy mixes a source pixel S of effective alpha a (0..255) into the
// destination pixel D, per channel:
// Blend: source over, D' = (S * a + D * (255 - a)) / 255, rounded to nearest;
// Add: additive, D' = min(255, D + S * a / 255), the product rounded to nearest.
enum class TBlendMode : uint8_t { Blend, Add };

}  // namespace vd

namespace vd::blit {

// The destination layouts a blended copy writes: 16-bit words of 5-5-5 (top bit kept) or
// 5-6-5, 3 bytes blue-green-red, 4 bytes blue-green-red-unused (the unused byte kept).
enum class TBlendFormat : uint8_t { RGB555, RGB565, RGB888, XRGB8888 };

// A blended copy already clipped: `width` x `height` pixels from `src` onto `dst`, rows
// `srcPitch` and `dstPitch` bytes apart; the two areas must not overlap.
struct TBlendCopy {
  const uint8_t* src = nullptr;                // top-left source pixel (not owned)
  int32_t srcPitch = 0;                        // bytes from one source row to the next
  uint8_t* dst = nullptr;                      // top-left destination pixel (not owned)
  int32_t dstPitch = 0;                        // bytes from one destination row to the next
  int32_t width = 0;                           // pixels per row; nothing is drawn when 0 or less
  int32_t height = 0;                          // rows; nothing is drawn when 0 or less
  TBlendFormat format = TBlendFormat::RGB565;  // the destination's layout
  // True: the source is 4 bytes blue-green-red-alpha, straight (not premultiplied) alpha,
  // and a pixel's effective alpha is its alpha times `alpha` / 255, rounded to nearest.
  // False: the source has the destination's layout and every pixel's alpha is `alpha`.
  bool argbSource = true;
  // For a source of the destination's layout: leave out source pixels equal to `key`
  // (whole pixel values, bits above the pixel's size ignored).
  bool keyed = false;
  uint32_t key = 0;
  uint8_t alpha = 255;                  // the copy's constant alpha
  TBlendMode mode = TBlendMode::Blend;  // how pixels mix
};

// The blended copy on the path chosen now (see ForcePath).
void BlendCopy(const TBlendCopy& c);
// The reference: one pixel at a time, in plain integer arithmetic.
void BlendCopyScalar(const TBlendCopy& c);

// x * y / 255 rounded to nearest, for x, y of 0..255 (and sums of two such products up to
// 255 * 255): the reference's rounding, which the vector paths share.
constexpr uint32_t Div255(uint32_t t) {
  t += 128;
  return (t + (t >> 8)) >> 8;
}

}  // namespace vd::blit
