// BigNum: a small unsigned arbitrary-precision integer, just what exact decimal conversion
// of floating-point numbers needs (scaling by powers of 2, 5 and 10, comparing,
// subtracting). Limbs are 32 bits, least significant first, with no leading zero limbs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vd {

class TBigNum {
 public:
  TBigNum() = default;
  explicit TBigNum(uint64_t v);

  bool IsZero() const { return limbs_.empty(); }
  // Number of significant bits (0 for zero).
  int BitLength() const;

  void MulSmall(uint32_t m);
  void AddSmall(uint32_t a);
  void ShiftLeft(int bits);
  void MulPow5(int n);
  void MulPow10(int n) {
    MulPow5(n);
    ShiftLeft(n);
  }
  void ShiftRight(int bits);
  TBigNum& operator*=(const TBigNum& b);
  TBigNum& operator+=(const TBigNum& b);
  // Requires *this >= b.
  TBigNum& operator-=(const TBigNum& b);
  // Divides by `d` (not zero), keeping the remainder, and returns the quotient, which must
  // fit 64 bits. Fastest when d's top limb has its high bit set (see LeadingZeros).
  uint64_t DivRem(const TBigNum& d);
  // Zero bits above the top limb's highest set bit (0 for zero).
  int LeadingZeros() const;

  // -1, 0 or 1 as a is below, equal to or above b.
  friend int Compare(const TBigNum& a, const TBigNum& b);

 private:
  void Trim();
  uint64_t DivRemNormalised(const TBigNum& v);

  std::vector<uint32_t> limbs_;
};

}  // namespace vd
