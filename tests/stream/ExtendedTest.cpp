/*
 * Checks the conversion between doubles and the 80-bit extended format in both directions.
 * Expected encodings are built by hand from a sign-and-exponent word and a 64-bit significand. An
 * extended number can hold every double, so going there and back must give the same bits, while
 * the way down from wider values has to round. Results are compared as bytes or bit patterns,
 * except for the two NaN checks at the end.
 */
#include "valdrune/stream/Extended.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>

namespace vd {
namespace {

// Lays the number out low byte first: bytes 0 to 7 hold the significand, 8 and 9 the sign and
// exponent, so 0xC000 is stored as 00 C0.
TExtended80 Ext(uint16_t signExp, uint64_t significand) {
  TExtended80 x{};
  for (int i = 0; i < 8; ++i) x[i] = static_cast<uint8_t>(significand >> (8 * i));
  x[8] = static_cast<uint8_t>(signExp);
  x[9] = static_cast<uint8_t>(signExp >> 8);
  return x;
}

// Comparing with == would take -0.0 for 0.0 and never match a NaN; the bit pattern tells them
// apart.
uint64_t Bits(double d) {
  return std::bit_cast<uint64_t>(d);
}

TEST(ExtendedTest, KnownEncodings) {
  EXPECT_EQ(DoubleToExtended(1.0), Ext(0x3FFF, 0x8000000000000000));
  EXPECT_EQ(DoubleToExtended(-2.5), Ext(0xC000, 0xA000000000000000));
  // The double's fraction sits above 11 zero bits, so this ends in D000, not in the CCCD of an
  // extended 0.1.
  EXPECT_EQ(DoubleToExtended(0.1), Ext(0x3FFB, 0xCCCCCCCCCCCCD000));
  EXPECT_EQ(DoubleToExtended(0.0), Ext(0, 0));
  EXPECT_EQ(DoubleToExtended(-0.0), Ext(0x8000, 0));
  EXPECT_EQ(DoubleToExtended(std::numeric_limits<double>::infinity()), Ext(0x7FFF, 1ull << 63));
  // The smallest denormal double is a normal extended number.
  EXPECT_EQ(DoubleToExtended(std::numeric_limits<double>::denorm_min()),
            Ext(16383 - 1074, 1ull << 63));
}

TEST(ExtendedTest, EveryDoubleRoundTripsExactly) {
  const double values[] = {0.0,
                           -0.0,
                           1.0,
                           -2.5,
                           0.1,
                           3.141592653589793,
                           1e300,
                           -1e-300,
                           std::numeric_limits<double>::max(),
                           std::numeric_limits<double>::min(),
                           std::numeric_limits<double>::denorm_min(),
                           std::numeric_limits<double>::min() / 3,
                           std::numeric_limits<double>::infinity(),
                           -std::numeric_limits<double>::infinity(),
                           std::bit_cast<double>(0x7FF8000000012345ull)};  // a NaN payload
  for (double v : values) {
    SCOPED_TRACE(v);
    EXPECT_EQ(Bits(ExtendedToDouble(DoubleToExtended(v))), Bits(v));
  }
}

TEST(ExtendedTest, WiderValuesRoundToNearestEven) {
  struct Case {
    TExtended80 x;
    double expected;
  };
  // Going from 64 significant bits to 53 drops the low 11, so one step of the double at 1.0, eps,
  // is 0x800 in the significand and 0x400 is exactly half of it.
  const double eps = std::ldexp(1.0, -52);
  const double tiny = std::numeric_limits<double>::denorm_min();
  const Case cases[] = {
      {Ext(0x3FFF, 0x8000000000000400), 1.0},            // halfway, even below
      {Ext(0x3FFF, 0x8000000000000401), 1.0 + eps},      // above halfway
      {Ext(0x3FFF, 0x8000000000000C00), 1.0 + 2 * eps},  // halfway, even above
      {Ext(0x3FFF, 0xFFFFFFFFFFFFFC00), 2.0},            // carries into the exponent
      {Ext(0x43FE, 0x8000000000000000), std::ldexp(1.0, 1023)},
      {Ext(0x43FF, 0x8000000000000000), HUGE_VAL},  // beyond the double's range
      {Ext(0x43FE, 0xFFFFFFFFFFFFFFFF), HUGE_VAL},  // rounds up beyond it
      {Ext(0xC3FF, 0xFFFFFFFFFFFFFFFF), -HUGE_VAL},
      {Ext(16383 - 1075, 0x8000000000000000), 0.0},       // half the smallest denormal
      {Ext(16383 - 1075, 0x8000000000000001), tiny},      // a little more
      {Ext(16383 - 1074, 0xC000000000000000), 2 * tiny},  // 1.5 denormals: to even
      {Ext(1, 0x8000000000000000), 0.0},                  // far below
      {Ext(0x3FFF, 0x4000000000000000), 0.5},             // integer bit clear (unnormal)
      {Ext(0, 0), 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(Bits(ExtendedToDouble(c.x)), Bits(c.expected));
  }
  // With the highest exponent, a bit set below the integer bit makes a NaN; 0x8000000000000000
  // alone would be infinity.
  EXPECT_TRUE(std::isnan(ExtendedToDouble(Ext(0x7FFF, 0xC000000000000000))));
  EXPECT_TRUE(std::isnan(ExtendedToDouble(Ext(0x7FFF, 0x8000000000000001))));
}

}  // namespace
}  // namespace vd
