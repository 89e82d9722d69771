// Wrapping integer arithmetic of the sprite engine.
//
// Sums, differences and products of positions, sizes and counters wrap around 32 bits
// instead of overflowing; they are computed on unsigned types so that the result is
// defined. Positions are truncated or rounded into 64 bits (the range error when they do
// not fit) and then cut to 32 bits.
#pragma once

#include <cstdint>
#if defined(__x86_64__)
#include <emmintrin.h>
#endif

#include "valdrune/core/SysUtils.h"
#include "valdrune/core/Types.h"
#include "valdrune/sprite/DXSprite.h"

namespace vd::sprite_detail {

// ERangeError "Range check error", out of the way of the callers' fast paths.
[[noreturn, gnu::cold]] void RaiseRangeError();

inline int32_t WrapAdd(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
inline int32_t WrapSub(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
inline int32_t WrapMul(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}
// The remainder of truncating division (sign of the dividend), 0 for the one case whose
// quotient overflows (minimum by -1). `b` must not be 0.
inline int32_t WrapRem(int32_t a, int32_t b) {
  return b == -1 ? 0 : a % b;
}

inline int32_t Low32(int64_t v) {
  return static_cast<int32_t>(static_cast<uint32_t>(v));
}

// Toward zero, cut to 32 bits; ERangeError when the value (or NaN) does not fit 64 bits.
inline int32_t Trunc32(double v) {
#if defined(__x86_64__)
  // The conversion answers its "indefinite" value, the lowest 64-bit integer, for what does
  // not fit: one test of the result instead of two of the value (the passes truncate two
  // positions a sprite); only -2^63 itself gives that value and fits.
  const int64_t r = _mm_cvttsd_si64(_mm_set_sd(v));
  if (__builtin_expect(r == INT64_MIN, 0) && !(v == -9223372036854775808.0)) RaiseRangeError();
  return Low32(r);
#else
  if (!(v >= -9223372036854775808.0 && v < 9223372036854775808.0)) RaiseRangeError();
  return Low32(static_cast<int64_t>(v));
#endif
}

// The remainder helper of the animation, inline for the movement pass (see ModFloat).
inline double ModFloatInline(int32_t i, double d) {
  if (i == 0) return d;
  // Already in range: the quotient truncates to 0, or rounds up to exactly 1 when d lies
  // within rounding of i, and then d - i + i is d again. Either way the answer is d, so the
  // common case needs no division.
  if (i > 0 && d >= 0 && d < i) return d;
  const double q = d / i;
  if (!(q >= -9223372036854775808.0 && q < 9223372036854775808.0)) RaiseRangeError();
  // The product wraps in 64 bits, as the engine's integer arithmetic does.
  const auto product = static_cast<int64_t>(static_cast<uint64_t>(int64_t{i}) *
                                            static_cast<uint64_t>(static_cast<int64_t>(q)));
  double r = d - static_cast<double>(product);
  if (r < 0) r += i;
  return r;
}

// To nearest with halves to even, cut to 32 bits; ERangeError as Trunc32.
inline int32_t Round32Wrap(double v) {
  return Low32(Round(v));
}

// The rectangle at (l, t) of size w by h, its far edges wrapping.
inline TRect WrapBounds(int32_t l, int32_t t, int32_t w, int32_t h) {
  return {l, t, WrapAdd(l, w), WrapAdd(t, h)};
}

}  // namespace vd::sprite_detail

namespace vd {

[[gnu::always_inline]] inline TPoint TSprite::TruncatedWorldPos() const {
  using sprite_detail::Trunc32;
  double x = X, y = Y;
  if (node_.parent) {
    if (!node_.parent->node_.parent) {
      x = node_.parent->X + X;
      y = node_.parent->Y + Y;
    } else {
      x = WorldX();
      y = WorldY();
    }
  }
  return {Trunc32(x), Trunc32(y)};
}

}  // namespace vd
