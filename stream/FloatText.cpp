#include "valdrune/stream/FloatText.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "valdrune/stream/BigNum.h"

namespace vd {

namespace {

// A binary format: `precision` significant bits, leading-bit exponents of normal numbers
// from `minExp` to `maxExp` (also the bias), `fracBits` stored below the integer bit.
struct Layout {
  int precision;
  int minExp;
  int maxExp;
  int fracBits;
  // The exponent of the lowest bit of denormal numbers.
  int LsbMin() const { return minExp - (precision - 1); }
  uint64_t QuietBit() const { return uint64_t{1} << (fracBits - 1); }
};

constexpr Layout kSingle{24, -126, 127, 23};
constexpr Layout kDouble{53, -1022, 1023, 52};
constexpr Layout kExtended{64, -16382, 16383, 63};

enum class Kind { Zero, Finite, Infinity, NaN };

// A value f * 2^e, canonical: f has `precision` bits, or e is LsbMin() and f fewer.
struct Unpacked {
  bool negative = false;
  Kind kind = Kind::Zero;
  uint64_t f = 0;
  int e = 0;
  uint64_t nanFraction = 0;  // the fraction bits of a NaN
};

// --- Bits

// Single and double share one shape: sign, biased exponent, fraction without integer bit.
template <class Bits>
Unpacked UnpackIeee(Bits bits, const Layout& l) {
  constexpr int kWidth = sizeof(Bits) * 8;
  const int expBits = kWidth - 1 - l.fracBits;
  const uint64_t fracMask = (uint64_t{1} << l.fracBits) - 1;
  const int expAll = (1 << expBits) - 1;
  Unpacked u;
  u.negative = (bits >> (kWidth - 1)) != 0;
  const int field = static_cast<int>((bits >> l.fracBits) & static_cast<Bits>(expAll));
  const uint64_t frac = bits & fracMask;
  if (field == expAll) {
    u.kind = frac == 0 ? Kind::Infinity : Kind::NaN;
    u.nanFraction = frac;
  } else if (field == 0) {
    u.kind = frac == 0 ? Kind::Zero : Kind::Finite;
    u.f = frac;
    u.e = l.LsbMin();
  } else {
    u.kind = Kind::Finite;
    u.f = frac | (uint64_t{1} << l.fracBits);
    u.e = field - l.maxExp - l.fracBits;
  }
  return u;
}

template <class Bits>
Bits PackIeee(const Unpacked& u, const Layout& l) {
  constexpr int kWidth = sizeof(Bits) * 8;
  const int expBits = kWidth - 1 - l.fracBits;
  const uint64_t expAll = (uint64_t{1} << expBits) - 1;
  const uint64_t fracMask = (uint64_t{1} << l.fracBits) - 1;
  uint64_t field = 0, frac = 0;
  switch (u.kind) {
    case Kind::Zero:
      break;
    case Kind::Infinity:
      field = expAll;
      break;
    case Kind::NaN:
      field = expAll;
      frac = u.nanFraction;
      break;
    case Kind::Finite:
      frac = u.f & fracMask;
      if (u.f >> l.fracBits) field = static_cast<uint64_t>(u.e + l.fracBits + l.maxExp);
      break;
  }
  const uint64_t sign = u.negative ? uint64_t{1} << (kWidth - 1) : 0;
  return static_cast<Bits>(sign | (field << l.fracBits) | frac);
}

constexpr uint64_t kIntBit = uint64_t{1} << 63;

Unpacked UnpackExtended(const TExtended80& x) {
  uint64_t m = 0;
  for (int i = 0; i < 8; ++i) m |= uint64_t{x[i]} << (8 * i);
  const int se = x[8] | (x[9] << 8);
  const int field = se & 0x7FFF;
  Unpacked u;
  u.negative = (se & 0x8000) != 0;
  if (field == 0x7FFF) {
    if (m == kIntBit) {
      u.kind = Kind::Infinity;
    } else {
      // Without the integer bit this is a pseudo-NaN or pseudo-infinity: a NaN all the same.
      u.kind = Kind::NaN;
      u.nanFraction = m & ~kIntBit;
      if (u.nanFraction == 0) u.nanFraction = kExtended.QuietBit();
    }
    return u;
  }
  if (m == 0) return u;
  // The value is m * 2^(field - bias - 63), the exponent field 0 counting as 1, whatever the
  // integer bit says; normalise it.
  u.kind = Kind::Finite;
  u.f = m;
  u.e = std::max(field, 1) - kExtended.maxExp - 63;
  while (u.f < kIntBit && u.e > kExtended.LsbMin()) {
    u.f <<= 1;
    --u.e;
  }
  return u;
}

TExtended80 PackExtended(const Unpacked& u) {
  uint64_t m = 0;
  int field = 0;
  switch (u.kind) {
    case Kind::Zero:
      break;
    case Kind::Infinity:
      field = 0x7FFF;
      m = kIntBit;
      break;
    case Kind::NaN:
      field = 0x7FFF;
      m = kIntBit | u.nanFraction;
      break;
    case Kind::Finite:
      m = u.f;
      if (m & kIntBit) field = u.e + 63 + kExtended.maxExp;
      break;
  }
  const int se = field | (u.negative ? 0x8000 : 0);
  TExtended80 x{};
  for (int i = 0; i < 8; ++i) x[i] = static_cast<uint8_t>(m >> (8 * i));
  x[8] = static_cast<uint8_t>(se);
  x[9] = static_cast<uint8_t>(se >> 8);
  return x;
}

// --- Binary to decimal

// 5^n. Extreme exponents need powers of several thousand bits, so every 256th one up to
// the extended range is kept once built.
TBigNum Pow5(int n) {
  constexpr int kStep = 256, kSteps = 20;
  static const std::vector<TBigNum> kTable = [] {
    std::vector<TBigNum> t{TBigNum(1)};
    for (int i = 1; i < kSteps; ++i) {
      t.push_back(t.back());
      t.back().MulPow5(kStep);
    }
    return t;
  }();
  const int i = std::min(n / kStep, kSteps - 1);
  TBigNum b = kTable[static_cast<size_t>(i)];
  b.MulPow5(n - i * kStep);
  return b;
}

// 2^twos x 5^fives, for twos and fives not below 0.
TBigNum Scaled(int twos, int fives) {
  TBigNum b = Pow5(fives);
  b.ShiftLeft(twos);
  return b;
}

// The shortest digits that read back to f * 2^e, and the decimal exponent k such that the
// value is 0.DIGITS x 10^k. Free-format generation with exact integers: r / s is the value
// scaled into [0.1, 1), mMinus / s and mPlus / s the distances to the halfway points
// beside it. Halfway points read back to this value when f is even (ties to even).
std::string ShortestDigits(const Unpacked& u, const Layout& l, int& k) {
  const bool even = (u.f & 1) == 0;
  // At a power of two the gap below is half the gap above.
  const bool lowerCloser = u.f == (uint64_t{1} << (l.precision - 1)) && u.e > l.LsbMin();
  const int shift = lowerCloser ? 2 : 1;
  // An estimate of ceil(log10(value)), exact or one too small.
  const int top = u.e + (64 - std::countl_zero(u.f)) - 1;
  k = static_cast<int>(std::ceil(top * 0.30102999566398119521 - 1e-10));

  // r = f 2^(e+shift), s = 2^shift 10^k, mMinus = 2^e, mPlus = 2^(e+shift-1), less the
  // power of two they share, so that the numbers stay as small as they can.
  const int fives = k < 0 ? -k : 0;
  const int base = std::min(u.e, shift + k);
  TBigNum mMinus = Pow5(fives);
  TBigNum r = mMinus;
  r *= TBigNum(u.f);
  r.ShiftLeft(u.e + shift - base);
  mMinus.ShiftLeft(u.e - base);
  TBigNum s = Scaled(shift + k - base, k > 0 ? k : 0);
  // Twice mMinus at a power of two, else the same number (kept once).
  TBigNum mPlusOwn;
  if (lowerCloser) {
    mPlusOwn = mMinus;
    mPlusOwn.ShiftLeft(1);
  }
  const TBigNum& mPlus = lowerCloser ? mPlusOwn : mMinus;
  // With the divisor's top bit set every digit takes one quick division; the same factor
  // on all of them keeps every comparison.
  auto scaleAll = [&](int bits) {
    for (TBigNum* b : {&r, &s, &mMinus, &mPlusOwn}) b->ShiftLeft(bits);
  };
  scaleAll(s.LeadingZeros());

  TBigNum sum;
  auto high = [&] {
    sum = r;
    sum += mPlus;
    const int c = Compare(sum, s);
    return even ? c >= 0 : c > 0;
  };
  while (high()) {
    // The estimate was one too small: scale s by 10 and normalise everything again.
    s.MulSmall(10);
    ++k;
    scaleAll(s.LeadingZeros());
  }
  std::string digits;
  for (;;) {
    r.MulSmall(10);
    mMinus.MulSmall(10);
    if (lowerCloser) mPlusOwn.MulSmall(10);
    int d = static_cast<int>(r.DivRem(s));
    const int c = Compare(r, mMinus);
    const bool low = even ? c <= 0 : c < 0;
    const bool up = high();
    if (!low && !up) {
      digits += static_cast<char>('0' + d);
      continue;
    }
    if (low && up) {
      // Both d and d + 1 read back: the nearer, the even one on a tie.
      TBigNum twice = r;
      twice.ShiftLeft(1);
      const int half = Compare(twice, s);
      if (half > 0 || (half == 0 && (d & 1))) ++d;
    } else if (up) {
      ++d;
    }
    digits += static_cast<char>('0' + d);
    return digits;
  }
}

std::string Hex(uint64_t v) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string s;
  do {
    s.insert(s.begin(), kHex[v & 15]);
    v >>= 4;
  } while (v != 0);
  return s;
}

std::string ToText(const Unpacked& u, const Layout& l) {
  const std::string sign = u.negative ? "-" : "";
  switch (u.kind) {
    case Kind::Zero:
      return sign + "0.0";
    case Kind::Infinity:
      return u.negative ? "-INF" : "+INF";
    case Kind::NaN: {
      std::string s = u.negative ? "-NAN" : "+NAN";
      if (u.nanFraction != l.QuietBit()) s += "($" + Hex(u.nanFraction) + ")";
      return s;
    }
    case Kind::Finite:
      break;
  }
  int k = 0;
  const std::string d = ShortestDigits(u, l, k);
  const int n = static_cast<int>(d.size());
  std::string fixed;
  if (k <= 0)
    fixed = "0." + std::string(static_cast<size_t>(-k), '0') + d;
  else if (k < n)
    fixed = d.substr(0, static_cast<size_t>(k)) + "." + d.substr(static_cast<size_t>(k));
  else
    fixed = d + std::string(static_cast<size_t>(k - n), '0');
  const int x = k - 1;
  std::string exponent = std::to_string(x < 0 ? -x : x);
  if (exponent.size() < 2) exponent.insert(0, "0");
  std::string sci =
      d.substr(0, 1) + (n > 1 ? "." + d.substr(1) : "") + (x < 0 ? "e-" : "e+") + exponent;
  std::string s = sci.size() < fixed.size() ? sci : fixed;
  // A float must look like one when read back, not like an integer.
  if (s.find_first_of(".e") == std::string::npos) s += ".0";
  return sign + s;
}

// --- Decimal to binary

// Beyond this many significant digits the rest only tells whether something non-zero
// follows; every halfway point between two extended numbers has fewer digits (about 11500
// for the smallest denormals), so the rounding stays exact.
constexpr size_t kMaxDigits = 12000;
// Decimal exponents far enough out that every width overflows or underflows.
constexpr int kTooLarge = 4940, kTooSmall = -4960;

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

bool MatchWord(std::string_view text, size_t at, std::string_view word) {
  if (text.size() - at < word.size()) return false;
  for (size_t i = 0; i < word.size(); ++i)
    if ((text[at + i] | 0x20) != word[i]) return false;
  return true;
}

bool ParseNaN(std::string_view rest, const Layout& l, Unpacked& u) {
  u.kind = Kind::NaN;
  if (rest.empty()) {
    u.nanFraction = l.QuietBit();
    return true;
  }
  if (rest.size() < 4 || rest.substr(0, 2) != "($" || rest.back() != ')') return false;
  rest = rest.substr(2, rest.size() - 3);
  uint64_t v = 0;
  for (char c : rest) {
    const int h = IsDigit(c)                               ? c - '0'
                  : (c | 0x20) >= 'a' && (c | 0x20) <= 'f' ? (c | 0x20) - 'a' + 10
                                                           : -1;
    if (h < 0 || (v >> (l.fracBits - 4)) != 0) return false;
    v = v * 16 + static_cast<uint64_t>(h);
  }
  if (v == 0 || (v >> l.fracBits) != 0) return false;
  u.nanFraction = v;
  return true;
}

// Rounds the non-negative D x 10^scale to the layout, to nearest with ties to even.
void RoundDecimal(const std::string& digits, int scale, const Layout& l, Unpacked& u) {
  const int n = static_cast<int>(digits.size());
  if (n - 1 + scale > kTooLarge) {
    u.kind = Kind::Infinity;
    return;
  }
  if (n + scale < kTooSmall) return;  // Zero
  // value = num / den x 2^scale, the factor 10^scale split into its fives and twos.
  TBigNum num, den(1);
  for (size_t i = 0; i < digits.size(); i += 9) {  // nine digits at a time fit a limb
    uint32_t chunk = 0, scaleBy = 1;
    for (size_t j = i; j < std::min(i + 9, digits.size()); ++j) {
      chunk = chunk * 10 + static_cast<uint32_t>(digits[j] - '0');
      scaleBy *= 10;
    }
    num.MulSmall(scaleBy);
    num.AddSmall(chunk);
  }
  if (scale >= 0)
    num *= Pow5(scale);
  else
    den = Pow5(-scale);

  // The exponent of the leading bit: the value lies in [2^t, 2^(t+1)).
  int t = num.BitLength() - den.BitLength() + scale;
  {
    TBigNum a = num, b = den;
    const int d = t - scale;
    if (d >= 0)
      b.ShiftLeft(d);
    else
      a.ShiftLeft(-d);
    if (Compare(a, b) < 0) --t;
  }
  if (t > l.maxExp) {
    u.kind = Kind::Infinity;
    return;
  }
  int lsb = std::max(t - (l.precision - 1), l.LsbMin());
  // q = floor(value / 2^lsb), the remainder left in num; q has at most `precision` bits.
  if (scale >= lsb)
    num.ShiftLeft(scale - lsb);
  else
    den.ShiftLeft(lsb - scale);
  uint64_t q = num.DivRem(den);
  num.ShiftLeft(1);
  const int half = Compare(num, den);
  if (half > 0 || (half == 0 && (q & 1))) {
    if (q == (l.precision == 64 ? ~uint64_t{0} : (uint64_t{1} << l.precision) - 1)) {
      q = uint64_t{1} << (l.precision - 1);
      ++lsb;
    } else {
      ++q;
    }
  }
  if (q == 0) return;  // Zero
  if ((q >> (l.precision - 1)) != 0 && lsb + (l.precision - 1) > l.maxExp) {
    u.kind = Kind::Infinity;
    return;
  }
  u.kind = Kind::Finite;
  u.f = q;
  u.e = lsb;
}

bool Parse(std::string_view text, const Layout& l, Unpacked& u) {
  size_t i = 0;
  const bool signed_ = !text.empty() && (text[0] == '-' || text[0] == '+');
  u.negative = signed_ && text[0] == '-';
  if (signed_) ++i;
  if (signed_ && MatchWord(text, i, "inf")) {
    u.kind = Kind::Infinity;
    return i + 3 == text.size();
  }
  if (signed_ && MatchWord(text, i, "nan")) return ParseNaN(text.substr(i + 3), l, u);

  std::string digits;  // significant digits, without leading zeros
  int64_t scale = 0;   // the power of ten of the last digit kept
  bool dropped = false;
  auto take = [&](bool fraction) {
    const size_t start = i;
    for (; i < text.size() && IsDigit(text[i]); ++i) {
      if (digits.empty() && text[i] == '0') {
        if (fraction) --scale;
      } else if (digits.size() < kMaxDigits) {
        digits += text[i];
        if (fraction) --scale;
      } else {
        dropped = dropped || text[i] != '0';
        if (!fraction) ++scale;
      }
    }
    return i > start;
  };
  if (!take(false)) return false;
  if (i < text.size() && text[i] == '.') {
    ++i;
    if (!take(true)) return false;
  }
  if (i < text.size() && (text[i] | 0x20) == 'e') {
    ++i;
    const bool negative = i < text.size() && text[i] == '-';
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
    const size_t start = i;
    int64_t x = 0;
    for (; i < text.size() && IsDigit(text[i]); ++i)
      x = std::min<int64_t>(x * 10 + (text[i] - '0'), 1000000000);
    if (i == start) return false;
    scale += negative ? -x : x;
  }
  if (i != text.size()) return false;
  if (digits.empty()) {
    u.kind = Kind::Zero;
    return true;
  }
  // Digits cut off below the kept ones still break a tie: a final 1 stands for them.
  if (dropped) {
    digits += '1';
    --scale;
  }
  while (digits.back() == '0') {
    digits.pop_back();
    ++scale;
  }
  scale = std::clamp<int64_t>(scale, -2000000000, 2000000000);
  RoundDecimal(digits, static_cast<int>(scale), l, u);
  return true;
}

}  // namespace

std::string SingleToText(uint32_t bits) {
  return ToText(UnpackIeee(bits, kSingle), kSingle);
}

std::string DoubleToText(uint64_t bits) {
  return ToText(UnpackIeee(bits, kDouble), kDouble);
}

std::string ExtendedToText(const TExtended80& value) {
  return ToText(UnpackExtended(value), kExtended);
}

bool TextToSingle(std::string_view text, uint32_t& bits) {
  Unpacked u;
  if (!Parse(text, kSingle, u)) return false;
  bits = PackIeee<uint32_t>(u, kSingle);
  return true;
}

bool TextToDouble(std::string_view text, uint64_t& bits) {
  Unpacked u;
  if (!Parse(text, kDouble, u)) return false;
  bits = PackIeee<uint64_t>(u, kDouble);
  return true;
}

bool TextToExtended(std::string_view text, TExtended80& value) {
  Unpacked u;
  if (!Parse(text, kExtended, u)) return false;
  value = PackExtended(u);
  return true;
}

}  // namespace vd
