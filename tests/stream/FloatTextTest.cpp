// Exact decimal conversion of the stream's floats. The double and single widths are
// checked against the C++ library's shortest and correctly rounded conversions; the
// extended width against the C library's long double where that is the same 80-bit
// format, and everywhere against hand-checked vectors.
#include "valdrune/stream/FloatText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace vd {
namespace {

TExtended80 Ext(uint16_t signExp, uint64_t significand) {
  TExtended80 x{};
  for (int i = 0; i < 8; ++i) x[i] = static_cast<uint8_t>(significand >> (8 * i));
  x[8] = static_cast<uint8_t>(signExp);
  x[9] = static_cast<uint8_t>(signExp >> 8);
  return x;
}

std::string Hex(const TExtended80& x) {
  char buf[32];
  uint64_t m = 0;
  for (int i = 0; i < 8; ++i) m |= uint64_t{x[i]} << (8 * i);
  std::snprintf(buf, sizeof buf, "%04X:%016llX", x[8] | (x[9] << 8),
                static_cast<unsigned long long>(m));
  return buf;
}

TExtended80 ReadExt(const std::string& text) {
  TExtended80 x{};
  EXPECT_TRUE(TextToExtended(text, x)) << text;
  return x;
}

// The significant digits of a decimal text and the power of ten of the first one:
// "0.0125" and "1.25e-02" both give {"125", -2}.
std::pair<std::string, int> Significant(std::string_view text) {
  std::string digits;
  int point = 0, exponent = 0;
  bool seenPoint = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '.') {
      seenPoint = true;
    } else if (c == 'e' || c == 'E') {
      exponent = std::stoi(std::string(text.substr(i + 1)));
      break;
    } else if (c >= '0' && c <= '9') {
      if (digits.empty() && c == '0') {
        if (seenPoint) --point;
        continue;
      }
      digits += c;
      if (!seenPoint) ++point;
    }
  }
  while (!digits.empty() && digits.back() == '0') digits.pop_back();
  return {digits, point - 1 + exponent};
}

// The library's shortest digits (nearest the value among the shortest).
template <class T>
std::pair<std::string, int> LibraryShortest(T v) {
  char buf[64];
  return Significant(std::string_view(
      buf, std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific).ptr));
}

TEST(FloatTextTest, ExtendedVectorsBothWays) {
  struct Case {
    const char* text;  // what is written
    TExtended80 bits;
    const char* alsoReads;  // another spelling of the same value, or nullptr
  };
  const Case cases[] = {
      {"0.1", Ext(0x3FFB, 0xCCCCCCCCCCCCCCCD), "0.1000000000000000000013553"},
      {"1.0", Ext(0x3FFF, 0x8000000000000000), "1"},
      {"-2.5", Ext(0xC000, 0xA000000000000000), "-25e-1"},
      {"0.0", Ext(0, 0), "0e999999999999"},
      {"-0.0", Ext(0x8000, 0), nullptr},
      {"1e+4000", Ext(0x73E6, 0xD1BA8323FE558C61), nullptr},  // far beyond a double
      {"1e-4000", Ext(0x0C17, 0x9C3D73864F3805C0), nullptr},
      // The largest value, the smallest normal one and the smallest denormal.
      {"1.189731495357231765e+4932", Ext(0x7FFE, 0xFFFFFFFFFFFFFFFF), nullptr},
      {"3.3621031431120935063e-4932", Ext(0x0001, 0x8000000000000000), nullptr},
      {"4e-4951", Ext(0, 1), "3.6451995318824746025e-4951"},
      // The double nearest to 0.1 keeps its own digits.
      {"0.10000000000000000555", Ext(0x3FFB, 0xCCCCCCCCCCCCD000),
       "0.1000000000000000055511151231257827"},
      {"18446744073709551615.0", Ext(0x403E, 0xFFFFFFFFFFFFFFFF), nullptr},  // 2^64 - 1
      {"+INF", Ext(0x7FFF, 0x8000000000000000), "+inf"},
      {"-INF", Ext(0xFFFF, 0x8000000000000000), "-1.2e4932"},  // overflows
      {"+NAN", Ext(0x7FFF, 0xC000000000000000), "+NaN"},
      {"-NAN", Ext(0xFFFF, 0xC000000000000000), nullptr},
      {"+NAN($4000000000000001)", Ext(0x7FFF, 0xC000000000000001), nullptr},
      {"-NAN($1)", Ext(0xFFFF, 0x8000000000000001), "-nan($0001)"},  // signalling
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ExtendedToText(c.bits), c.text);
    EXPECT_EQ(Hex(ReadExt(c.text)), Hex(c.bits));
    if (c.alsoReads) {
      EXPECT_EQ(Hex(ReadExt(c.alsoReads)), Hex(c.bits));
    }
  }
}

// 5^n in decimal digits, by schoolbook multiplication in base 10^9.
std::string PowerOf5(int n) {
  std::vector<uint64_t> limbs{1};
  for (; n > 0; n -= 12) {
    uint64_t m = 1;
    for (int i = 0; i < std::min(n, 12); ++i) m *= 5;
    uint64_t carry = 0;
    for (uint64_t& l : limbs) {
      const uint64_t t = l * m + carry;
      l = t % 1000000000;
      carry = t / 1000000000;
    }
    while (carry) {
      limbs.push_back(carry % 1000000000);
      carry /= 1000000000;
    }
  }
  std::string s = std::to_string(limbs.back());
  for (size_t i = limbs.size() - 1; i-- > 0;) {
    const std::string part = std::to_string(limbs[i]);
    s += std::string(9 - part.size(), '0') + part;
  }
  return s;
}

TEST(FloatTextTest, ExtendedRoundsExactlyAtHalfwayPoints) {
  // 1 + 2^-64 lies halfway between 1 and the next value; it ties to the even 1, and any
  // further non-zero digit, however far out, tips it up.
  const std::string half = "1.0000000000000000000542101086242752217003726400434970855712890625";
  const TExtended80 one = Ext(0x3FFF, 0x8000000000000000);
  const TExtended80 next = Ext(0x3FFF, 0x8000000000000001);
  EXPECT_EQ(Hex(ReadExt(half)), Hex(one));
  EXPECT_EQ(Hex(ReadExt(half + "0001")), Hex(next));
  EXPECT_EQ(Hex(ReadExt(half + std::string(20000, '0') + "1")), Hex(next));
  EXPECT_EQ(Hex(ReadExt(half + std::string(20000, '0') + "e0")), Hex(one));
  // 1 + 3 x 2^-64 is halfway too, between two odd and even neighbours: up to the even one.
  EXPECT_EQ(Hex(ReadExt("1.0000000000000000001626303258728256651011179201304912567138671875")),
            Hex(Ext(0x3FFF, 0x8000000000000002)));
  // Half the smallest denormal, 2^-16446 = 5^16446 x 10^-16446 (11496 digits), ties to
  // zero; a hair more gives the denormal.
  const std::string half5 = PowerOf5(16446);
  EXPECT_EQ(Hex(ReadExt(half5 + "e-16446")), Hex(Ext(0, 0)));
  EXPECT_EQ(Hex(ReadExt(half5 + "1e-16447")), Hex(Ext(0, 1)));
  EXPECT_EQ(Hex(ReadExt("1.8e-4951")), Hex(Ext(0, 0)));
  EXPECT_EQ(Hex(ReadExt("-1e-99999")), Hex(Ext(0x8000, 0)));
  // Rounding up out of the largest value overflows.
  EXPECT_EQ(Hex(ReadExt("1.18973149535723176505e+4932")), Hex(Ext(0x7FFE, 0xFFFFFFFFFFFFFFFF)));
  EXPECT_EQ(Hex(ReadExt("1.18973149535723176510e+4932")), Hex(Ext(0x7FFF, 1ull << 63)));
}

TEST(FloatTextTest, UnusualExtendedEncodingsReadBackCanonical) {
  struct Case {
    TExtended80 in;
    const char* text;
    TExtended80 back;
  };
  const Case cases[] = {
      {Ext(0x3FFF, 0x4000000000000000), "0.5", Ext(0x3FFE, 0x8000000000000000)},  // unnormal
      {Ext(0x0000, 0x8000000000000000), "3.3621031431120935063e-4932",            // pseudo-
       Ext(0x0001, 0x8000000000000000)},                                          // denormal
      {Ext(0x1234, 0), "0.0", Ext(0, 0)},
      {Ext(0x7FFF, 0), "+NAN", Ext(0x7FFF, 0xC000000000000000)},  // pseudo-infinity
      {Ext(0xFFFF, 0x0000000000000005), "-NAN($5)", Ext(0xFFFF, 0x8000000000000005)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ExtendedToText(c.in), c.text);
    EXPECT_EQ(Hex(ReadExt(c.text)), Hex(c.back));
  }
}

TEST(FloatTextTest, SingleAndDoubleVectors) {
  struct Case {
    const char* text;
    uint32_t single;
    uint64_t dbl;
  };
  const Case cases[] = {
      {"0.1", 0x3DCCCCCD, 0x3FB999999999999A},  {"-0.0", 0x80000000, 0x8000000000000000},
      {"+INF", 0x7F800000, 0x7FF0000000000000}, {"-INF", 0xFF800000, 0xFFF0000000000000},
      {"+NAN", 0x7FC00000, 0x7FF8000000000000}, {"-NAN($1)", 0xFF800001, 0xFFF0000000000001},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    uint32_t s = 0;
    uint64_t d = 0;
    EXPECT_TRUE(TextToSingle(c.text, s));
    EXPECT_TRUE(TextToDouble(c.text, d));
    EXPECT_EQ(s, c.single);
    EXPECT_EQ(d, c.dbl);
    EXPECT_EQ(SingleToText(c.single), c.text);
    EXPECT_EQ(DoubleToText(c.dbl), c.text);
  }
  // Rounded from the decimal itself: going through a double first would tie to 1.0.
  uint32_t s = 0;
  ASSERT_TRUE(TextToSingle("1.0000000596046448", s));
  EXPECT_EQ(s, 0x3F800001u);
  // Each width's own limits.
  ASSERT_TRUE(TextToSingle("3.4028236e38", s));
  EXPECT_EQ(s, 0x7F800000u);
  ASSERT_TRUE(TextToSingle("1e-46", s));
  EXPECT_EQ(s, 0u);
  EXPECT_EQ(SingleToText(1), "1e-45");
  EXPECT_EQ(DoubleToText(1), "5e-324");
}

TEST(FloatTextTest, MalformedNumbersAreRefused) {
  for (const char* text : {"",
                           "-",
                           "1.",
                           ".5",
                           "1e",
                           "1e+",
                           "1x",
                           "1.5s",
                           "INF",
                           "NAN",
                           "+INFINITY",
                           "+NAN(",
                           "+NAN()",
                           "+NAN($)",
                           "+NAN($0)",
                           "+NAN(5)",
                           "+NAN($8000000000000000)",
                           "+NAN($G)",
                           "--1",
                           "1..2"}) {
    SCOPED_TRACE(text);
    TExtended80 x = Ext(1, 2);
    EXPECT_FALSE(TextToExtended(text, x));
    EXPECT_EQ(Hex(x), Hex(Ext(1, 2)));
  }
  uint32_t s = 0;
  EXPECT_FALSE(TextToSingle("+NAN($800000)", s));  // wider than a single's fraction
  EXPECT_TRUE(TextToSingle("+NAN($7FFFFF)", s));
}

// Random bit patterns over the whole range: ours must have the library's digits (shortest,
// and nearest the value among the shortest) and read back to the same bits.
TEST(FloatTextTest, DoubleAndSingleMatchTheLibrary) {
  std::mt19937_64 rng(17);
  for (int i = 0; i < 10000; ++i) {
    const uint64_t bits = rng();
    const double d = std::bit_cast<double>(bits);
    if (d != d) continue;  // the library spells NaNs its own way
    SCOPED_TRACE(bits);
    const std::string text = DoubleToText(bits);
    if (std::isinf(d)) continue;
    ASSERT_EQ(Significant(text), LibraryShortest(d)) << text;
    uint64_t back = 0;
    ASSERT_TRUE(TextToDouble(text, back));
    ASSERT_EQ(back, bits);

    const auto sbits = static_cast<uint32_t>(bits >> 32);
    const float f = std::bit_cast<float>(sbits);
    if (f != f || std::isinf(f)) continue;
    ASSERT_EQ(Significant(SingleToText(sbits)), LibraryShortest(f)) << SingleToText(sbits);
    uint32_t sback = 0;
    ASSERT_TRUE(TextToSingle(SingleToText(sbits), sback));
    ASSERT_EQ(sback, sbits);
  }
}

// Random decimals of up to 25 digits and any exponent: rounded as the library rounds.
TEST(FloatTextTest, ReadingMatchesTheLibrary) {
  std::mt19937_64 rng(5);
  for (int i = 0; i < 10000; ++i) {
    std::string text = (rng() & 1) ? "-" : "";
    const int digits = 1 + static_cast<int>(rng() % 25);
    for (int k = 0; k < digits; ++k) text += static_cast<char>('0' + rng() % 10);
    if (digits > 1 && (rng() & 1)) text.insert(text.size() - rng() % (digits - 1) - 1, ".");
    text += "e" + std::to_string(static_cast<int>(rng() % 700) - 350);
    SCOPED_TRACE(text);
    double d = 0;
    float f = 0;
    const char* end = text.data() + text.size();
    const auto rd = std::from_chars(text.data(), end, d);
    const auto rf = std::from_chars(text.data(), end, f);
    uint64_t bits = 0;
    uint32_t sbits = 0;
    ASSERT_TRUE(TextToDouble(text, bits));
    ASSERT_TRUE(TextToSingle(text, sbits));
    // The library reports a range error for overflow and underflow; compare results only.
    if (rd.ec == std::errc()) {
      ASSERT_EQ(bits, std::bit_cast<uint64_t>(d));
    }
    if (rf.ec == std::errc()) {
      ASSERT_EQ(sbits, std::bit_cast<uint32_t>(f));
    }
  }
}

#if LDBL_MANT_DIG == 64 && LDBL_MAX_EXP == 16384
// Where long double is the 80-bit format, the C library's correctly rounded conversions
// check ours over the whole exponent range, denormals included.
TEST(FloatTextTest, ExtendedAgreesWithTheCLibrary) {
  std::mt19937_64 rng(80);
  for (int i = 0; i < 3000; ++i) {
    const auto exponent = static_cast<uint16_t>(rng() % 0x7FFF);  // finite, either sign below
    uint64_t m = rng();
    if (exponent == 0)
      m &= ~(1ull << 63);
    else
      m |= 1ull << 63;
    const TExtended80 x = Ext(static_cast<uint16_t>(exponent | ((rng() & 1) << 15)), m);
    const std::string text = ExtendedToText(x);
    SCOPED_TRACE(text);
    long double lib = strtold(text.c_str(), nullptr);
    TExtended80 back{};
    std::memcpy(back.data(), &lib, 10);
    ASSERT_EQ(Hex(back), Hex(x));
    ASSERT_EQ(Hex(ReadExt(text)), Hex(x));
    // Shortest: the value correctly rounded to one digit fewer no longer reads back.
    long double value = 0;
    std::memcpy(&value, x.data(), 10);
    const size_t significant = Significant(text).first.size();
    if (significant > 1) {
      char shorter[64];
      std::snprintf(shorter, sizeof shorter, "%.*Le", static_cast<int>(significant) - 2, value);
      ASSERT_NE(strtold(shorter, nullptr), value) << shorter;
    }

    // And a random decimal reads as the C library reads it.
    std::string dec = std::to_string(rng() % 100000000000000000ull) + "e" +
                      std::to_string(static_cast<int>(rng() % 9900) - 4950);
    long double expect = strtold(dec.c_str(), nullptr);
    TExtended80 want{};
    std::memcpy(want.data(), &expect, 10);
    ASSERT_EQ(Hex(ReadExt(dec)), Hex(want)) << dec;
  }
}
#endif

}  // namespace
}  // namespace vd
