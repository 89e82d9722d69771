// BigNum: a small unsigned arbitrary-precision integer, just what exact decimal conversion
// of floating-point numbers needs (scaling by powers of 2, 5 and 10, comparing,
// subtracting). Limbs are 32 bits, least significant first, with no leading zero limbs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vd {

// An unsigned integer of any size, a value type (copies are independent).
class TBigNum {
 public:
  // Zero, or the value v.
  TBigNum() = default;
  explicit TBigNum(uint64_t v);

  // True for the value 0 (which has no limbs).
  bool IsZero() const { return limbs_.empty(); }
  // Number of significant bits (0 for zero).
  int BitLength() const;

  // Multiplies in place by a 32-bit factor (by 0 gives zero).
  void MulSmall(uint32_t m);
  // Adds a 32-bit value in place.
  void AddSmall(uint32_t a);
  // Multiplies in place by 2^bits; `bits` of 0 or below leaves the value alone.
  void ShiftLeft(int bits);
  // Multiplies in place by 5^n; n of 0 or below leaves the value alone.
  void MulPow5(int n);
  // Multiplies in place by 10^n; n of 0 or below leaves the value alone.
  void MulPow10(int n) {
    MulPow5(n);
    ShiftLeft(n);
  }
  // Divides in place by 2^bits, dropping the bits shifted out; 0 or below does nothing.
  void ShiftRight(int bits);
  // Exact product and sum in place; both return *this.
  TBigNum& operator*=(const TBigNum& b);
  TBigNum& operator+=(const TBigNum& b);
  // Divides by `d` (not zero, unchecked): *this becomes the remainder and the quotient is
  // returned; a quotient above 64 bits loses its high bits. Fastest when d's top limb has
  // its high bit set (see LeadingZeros).
  uint64_t DivRem(const TBigNum& d);
  // Zero bits above the top limb's highest set bit, 0..31 (0 for zero).
  int LeadingZeros() const;

  // -1, 0 or 1 as a is below, equal to or above b.
  friend int Compare(const TBigNum& a, const TBigNum& b);

 private:
  void Trim();
  uint64_t DivRemNormalised(const TBigNum& v);

  std::vector<uint32_t> limbs_;
};

}  // namespace vd
