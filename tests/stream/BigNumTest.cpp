// The big integers under the exact float conversions. Division is checked directly with
// limbs of extreme values, where the guessed quotient limbs are too large and must be
// corrected: the float tests reach those corrections only by chance.
#include "valdrune/stream/BigNum.h"

#include <gtest/gtest.h>

#include <random>

namespace vd {
namespace {

// A number from limbs, least significant first.
TBigNum FromLimbs(const std::vector<uint32_t>& limbs) {
  TBigNum b;
  for (size_t i = limbs.size(); i-- > 0;) {
    b.ShiftLeft(32);
    if (b.IsZero())
      b = TBigNum(limbs[i]);
    else
      b.AddSmall(limbs[i]);
  }
  return b;
}

TEST(BigNumTest, DivRemGivesBackQuotientAndRemainder) {
  const uint32_t kinds[] = {0, 1, 2, 0x7FFFFFFF, 0x80000000, 0x80000001, 0xFFFFFFFE, 0xFFFFFFFF};
  std::mt19937_64 rng(3);
  auto limb = [&] { return (rng() & 3) ? kinds[rng() % 8] : static_cast<uint32_t>(rng()); };
  for (int i = 0; i < 20000; ++i) {
    std::vector<uint32_t> dl(1 + rng() % 5);
    for (uint32_t& l : dl) l = limb();
    if (dl.back() == 0) dl.back() = 1;
    const TBigNum d = FromLimbs(dl);
    const uint64_t q = (uint64_t{limb()} << 32) | limb();
    // r < d: d with its top limb lowered, or 0.
    std::vector<uint32_t> rl = dl;
    for (uint32_t& l : rl) l = limb();
    rl.back() = dl.back() - 1;
    const TBigNum r = FromLimbs(rl);
    TBigNum u = d;
    u *= TBigNum(q);
    u += r;
    SCOPED_TRACE(i);
    TBigNum rest = u;
    ASSERT_EQ(rest.DivRem(d), q);
    ASSERT_EQ(Compare(rest, r), 0);
  }
}

TEST(BigNumTest, ShiftsAndScaling) {
  TBigNum a(0x123456789ABCDEFull);
  TBigNum b = a;
  b.ShiftLeft(77);
  EXPECT_EQ(b.BitLength(), a.BitLength() + 77);
  b.ShiftRight(77);
  EXPECT_EQ(Compare(a, b), 0);
  b.ShiftRight(200);
  EXPECT_TRUE(b.IsZero());

  // 10^30 = 5^30 x 2^30, of 100 bits.
  TBigNum p(1);
  p.MulPow10(30);
  TBigNum q(1);
  for (int i = 0; i < 30; ++i) q.MulSmall(10);
  EXPECT_EQ(Compare(p, q), 0);
  EXPECT_EQ(p.BitLength(), 100);
}

}  // namespace
}  // namespace vd
