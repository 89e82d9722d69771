#include "valdrune/stream/BigNum.h"

#include <bit>
#include <cstddef>
#include <utility>

namespace vd {

// Zero pushes nothing and stays empty; 2^32 + 5 becomes the limbs {5, 1}.
TBigNum::TBigNum(uint64_t v) {
  while (v != 0) {
    limbs_.push_back(static_cast<uint32_t>(v));
    v >>= 32;
  }
}

void TBigNum::Trim() {
  while (!limbs_.empty() && limbs_.back() == 0) limbs_.pop_back();
}

int TBigNum::BitLength() const {
  if (limbs_.empty()) return 0;
  // For 2^32 the limbs are {0, 1}: 32 bits below the top limb plus 32 - 31 = 1 gives 33.
  return static_cast<int>(limbs_.size() - 1) * 32 + (32 - std::countl_zero(limbs_.back()));
}

void TBigNum::MulSmall(uint32_t m) {
  uint64_t carry = 0;
  for (uint32_t& l : limbs_) {
    // Cannot overflow: (2^32 - 1)^2 plus a carry of at most 2^32 - 1 stays below 2^64.
    uint64_t t = uint64_t{l} * m + carry;
    l = static_cast<uint32_t>(t);
    carry = t >> 32;
  }
  if (carry != 0) limbs_.push_back(static_cast<uint32_t>(carry));
  // Multiplying by 0 leaves only zero limbs, which must go.
  Trim();
}

void TBigNum::AddSmall(uint32_t a) {
  uint64_t carry = a;
  for (size_t i = 0; carry != 0 && i < limbs_.size(); ++i) {
    uint64_t t = uint64_t{limbs_[i]} + carry;
    limbs_[i] = static_cast<uint32_t>(t);
    carry = t >> 32;
  }
  if (carry != 0) limbs_.push_back(static_cast<uint32_t>(carry));
}

void TBigNum::ShiftLeft(int bits) {
  // Zero has to stay empty; inserting low limbs below would give it a zero top limb.
  if (limbs_.empty() || bits <= 0) return;
  const int words = bits / 32, rest = bits % 32;
  // A shift by 32 - rest is undefined for a 32-bit limb when rest is 0.
  if (rest != 0) {
    uint32_t carry = 0;
    for (uint32_t& l : limbs_) {
      uint32_t next = l >> (32 - rest);
      l = (l << rest) | carry;
      carry = next;
    }
    if (carry != 0) limbs_.push_back(carry);
  }
  limbs_.insert(limbs_.begin(), static_cast<size_t>(words), 0);
}

void TBigNum::MulPow5(int n) {
  constexpr uint32_t kPow5_13 = 1220703125;  // the largest power of 5 in 32 bits
  // For n = 30 this multiplies by 5^13 twice, leaving 5^4 = 625 for the last step.
  for (; n >= 13; n -= 13) MulSmall(kPow5_13);
  uint32_t m = 1;
  for (; n > 0; --n) m *= 5;
  if (m != 1) MulSmall(m);
}

void TBigNum::ShiftRight(int bits) {
  if (bits <= 0) return;
  const size_t words = static_cast<size_t>(bits / 32);
  const int rest = bits % 32;
  if (words >= limbs_.size()) {
    limbs_.clear();
    return;
  }
  limbs_.erase(limbs_.begin(), limbs_.begin() + static_cast<std::ptrdiff_t>(words));
  if (rest != 0) {
    for (size_t i = 0; i < limbs_.size(); ++i) {
      // Going upwards, limb i + 1 still holds its old value when its low bits are taken.
      const uint32_t next = i + 1 < limbs_.size() ? limbs_[i + 1] : 0;
      limbs_[i] = (limbs_[i] >> rest) | (next << (32 - rest));
    }
  }
  Trim();
}

int TBigNum::LeadingZeros() const {
  return limbs_.empty() ? 0 : std::countl_zero(limbs_.back());
}

// The divisor must be non-zero, and the quotient has to fit 64 bits, as higher limbs are shifted
// out.
uint64_t TBigNum::DivRem(const TBigNum& d) {
  if (Compare(*this, d) < 0) return 0;
  const int shift = d.LeadingZeros();
  if (shift == 0) return DivRemNormalised(d);
  // Scaling both sides keeps the quotient; the remainder is scaled back.
  TBigNum v = d;
  v.ShiftLeft(shift);
  ShiftLeft(shift);
  const uint64_t q = DivRemNormalised(v);
  ShiftRight(shift);
  return q;
}

// Long division a limb at a time (Knuth's algorithm D): with the divisor's top bit set,
// each quotient limb guessed from the top two limbs is at most two too large.
uint64_t TBigNum::DivRemNormalised(const TBigNum& v) {
  const std::vector<uint32_t>& vn = v.limbs_;
  const size_t n = vn.size();
  if (limbs_.size() < n) return 0;
  const size_t m = limbs_.size() - n;
  // The extra top limb gives the first step, j = m, a u[j + n] to read.
  limbs_.push_back(0);
  std::vector<uint32_t>& u = limbs_;
  constexpr uint64_t kBase = uint64_t{1} << 32;
  uint64_t q = 0;
  for (size_t j = m + 1; j-- > 0;) {
    const uint64_t top = (uint64_t{u[j + n]} << 32) | u[j + n - 1];
    uint64_t qhat = top / vn[n - 1];
    uint64_t rhat = top % vn[n - 1];
    while (qhat >= kBase || (n >= 2 && qhat * vn[n - 2] > ((rhat << 32) | u[j + n - 2]))) {
      --qhat;
      rhat += vn[n - 1];
      // From here the second-limb test could no longer succeed, and rhat << 32 would lose bits.
      if (rhat >= kBase) break;
    }
    if (qhat != 0) {
      uint64_t carry = 0;
      uint32_t borrow = 0;
      for (size_t i = 0; i < n; ++i) {
        const uint64_t p = qhat * vn[i] + carry;
        carry = p >> 32;
        // May reach 2^32, hence 64 bits wide: the limb then stays as it is and the borrow is 1.
        const uint64_t sub = (p & 0xFFFFFFFF) + borrow;
        borrow = u[i + j] < sub ? 1 : 0;
        u[i + j] = static_cast<uint32_t>(u[i + j] - sub);
      }
      const uint64_t sub = carry + borrow;
      const bool negative = u[j + n] < sub;
      u[j + n] = static_cast<uint32_t>(u[j + n] - sub);
      if (negative) {
        // One too many: add the divisor back (the carry out cancels the borrow).
        --qhat;
        uint64_t c = 0;
        for (size_t i = 0; i < n; ++i) {
          const uint64_t t = uint64_t{u[i + j]} + vn[i] + c;
          u[i + j] = static_cast<uint32_t>(t);
          c = t >> 32;
        }
        u[j + n] = static_cast<uint32_t>(u[j + n] + c);
      }
    }
    q = (q << 32) | qhat;
  }
  Trim();
  return q;
}

TBigNum& TBigNum::operator*=(const TBigNum& b) {
  if (limbs_.empty() || b.limbs_.empty()) {
    limbs_.clear();
    return *this;
  }
  std::vector<uint32_t> out(limbs_.size() + b.limbs_.size(), 0);
  for (size_t i = 0; i < limbs_.size(); ++i) {
    uint64_t carry = 0;
    for (size_t j = 0; j < b.limbs_.size(); ++j) {
      // The largest possible sum is exactly 2^64 - 1.
      const uint64_t t = uint64_t{limbs_[i]} * b.limbs_[j] + out[i + j] + carry;
      out[i + j] = static_cast<uint32_t>(t);
      carry = t >> 32;
    }
    // Earlier rows have not reached this limb, so it is assigned, not added to.
    out[i + b.limbs_.size()] = static_cast<uint32_t>(carry);
  }
  limbs_ = std::move(out);
  Trim();
  return *this;
}

TBigNum& TBigNum::operator+=(const TBigNum& b) {
  const size_t n = b.limbs_.size();
  if (limbs_.size() < n) limbs_.resize(n, 0);
  uint64_t carry = 0;
  for (size_t i = 0; i < n; ++i) {
    const uint64_t t = uint64_t{limbs_[i]} + b.limbs_[i] + carry;
    limbs_[i] = static_cast<uint32_t>(t);
    carry = t >> 32;
  }
  for (size_t i = n; carry != 0 && i < limbs_.size(); ++i) {
    const uint64_t t = uint64_t{limbs_[i]} + carry;
    limbs_[i] = static_cast<uint32_t>(t);
    carry = t >> 32;
  }
  if (carry != 0) limbs_.push_back(static_cast<uint32_t>(carry));
  return *this;
}

int Compare(const TBigNum& a, const TBigNum& b) {
  if (a.limbs_.size() != b.limbs_.size()) return a.limbs_.size() < b.limbs_.size() ? -1 : 1;
  for (size_t i = a.limbs_.size(); i-- > 0;) {
    if (a.limbs_[i] != b.limbs_[i]) return a.limbs_[i] < b.limbs_[i] ? -1 : 1;
  }
  return 0;
}

}  // namespace vd
