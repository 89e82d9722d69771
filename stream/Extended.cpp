#include "valdrune/stream/Extended.h"

#include <bit>
#include <cstring>

namespace vd {

namespace {
constexpr int kExtBias = 16383;
constexpr int kDblBias = 1023;
constexpr uint64_t kIntBit = uint64_t{1} << 63;
constexpr uint64_t kFrac52 = (uint64_t{1} << 52) - 1;

TExtended80 Pack(bool negative, uint16_t exponent, uint64_t significand) {
  TExtended80 out{};
  for (int i = 0; i < 8; ++i) out[i] = static_cast<uint8_t>(significand >> (8 * i));
  uint16_t se = static_cast<uint16_t>(exponent | (negative ? 0x8000 : 0));
  out[8] = static_cast<uint8_t>(se);
  out[9] = static_cast<uint8_t>(se >> 8);
  return out;
}

// Copies rather than std::bit_cast, which not every standard library of ours has yet.
double FromBits(uint64_t bits) {
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

uint64_t ToBits(double d) {
  uint64_t bits;
  std::memcpy(&bits, &d, sizeof bits);
  return bits;
}
}  // namespace

TExtended80 DoubleToExtended(double value) {
  uint64_t bits = ToBits(value);
  bool negative = (bits >> 63) != 0;
  int e = static_cast<int>((bits >> 52) & 0x7FF);
  uint64_t f = bits & kFrac52;
  if (e == 0x7FF) {
    if (f == 0) return Pack(negative, 0x7FFF, kIntBit);
    return Pack(negative, 0x7FFF, kIntBit | (f << 11));  // the payload stays
  }
  if (e == 0) {
    if (f == 0) return Pack(negative, 0, 0);
    // A denormal double is a normal extended number: value = f * 2^-1074.
    int lz = std::countl_zero(f);
    int unbiased = -1074 + (63 - lz);
    return Pack(negative, static_cast<uint16_t>(unbiased + kExtBias), f << lz);
  }
  uint64_t m = (f | (uint64_t{1} << 52)) << 11;
  return Pack(negative, static_cast<uint16_t>(e - kDblBias + kExtBias), m);
}

double ExtendedToDouble(const TExtended80& bytes) {
  uint64_t m = 0;
  for (int i = 0; i < 8; ++i) m |= static_cast<uint64_t>(bytes[i]) << (8 * i);
  uint16_t se = static_cast<uint16_t>(bytes[8] | (bytes[9] << 8));
  uint64_t sign = static_cast<uint64_t>(se >> 15) << 63;
  int e = se & 0x7FFF;
  if (e == 0x7FFF) {
    if ((m & ~kIntBit) == 0) return FromBits(sign | (uint64_t{0x7FF} << 52));
    uint64_t payload = (m >> 11) & kFrac52;
    return FromBits(sign | (uint64_t{0x7FF} << 52) | payload | (uint64_t{1} << 51));
  }
  if (m == 0) return FromBits(sign);

  // value = m * 2^exp2, whatever the integer bit says (denormals and unnormals alike).
  int exp2 = (e == 0 ? 1 : e) - kExtBias - 63;
  int lz = std::countl_zero(m);
  m <<= lz;
  exp2 -= lz;
  int top = exp2 + 63;  // the value lies in [2^top, 2^(top+1))
  if (top > kDblBias) return FromBits(sign | (uint64_t{0x7FF} << 52));

  // Significant bits the double keeps: 53, fewer for a denormal result.
  int keep = top >= -1022 ? 53 : 53 - (-1022 - top);
  if (keep <= 0) {
    // Below half the smallest denormal, or exactly half of it (ties to even: zero).
    if (keep == 0 && m > kIntBit) return FromBits(sign | 1);
    return FromBits(sign);
  }
  int shift = 64 - keep;
  uint64_t q = m >> shift;
  uint64_t rest = m & ((uint64_t{1} << shift) - 1);
  uint64_t half = uint64_t{1} << (shift - 1);
  if (rest > half || (rest == half && (q & 1))) ++q;

  if (top < -1022) return FromBits(sign | q);  // a carry into 2^52 is the smallest normal
  if (q == (uint64_t{1} << 53)) {
    q >>= 1;
    ++top;
    if (top > kDblBias) return FromBits(sign | (uint64_t{0x7FF} << 52));
  }
  uint64_t biased = static_cast<uint64_t>(top + kDblBias);
  return FromBits(sign | (biased << 52) | (q & kFrac52));
}

}  // namespace vd
