#include "valdrune/stream/BigNum.h"

#include <bit>

namespace vd {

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
  return static_cast<int>(limbs_.size() - 1) * 32 + (32 - std::countl_zero(limbs_.back()));
}

void TBigNum::MulSmall(uint32_t m) {
  uint64_t carry = 0;
  for (uint32_t& l : limbs_) {
    uint64_t t = uint64_t{l} * m + carry;
    l = static_cast<uint32_t>(t);
    carry = t >> 32;
  }
  if (carry != 0) limbs_.push_back(static_cast<uint32_t>(carry));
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
  if (limbs_.empty() || bits <= 0) return;
  const int words = bits / 32, rest = bits % 32;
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
  for (; n >= 13; n -= 13) MulSmall(kPow5_13);
  uint32_t m = 1;
  for (; n > 0; --n) m *= 5;
  if (m != 1) MulSmall(m);
}

TBigNum& TBigNum::operator+=(const TBigNum& b) {
  if (limbs_.size() < b.limbs_.size()) limbs_.resize(b.limbs_.size(), 0);
  uint64_t carry = 0;
  for (size_t i = 0; i < limbs_.size(); ++i) {
    uint64_t t = uint64_t{limbs_[i]} + (i < b.limbs_.size() ? b.limbs_[i] : 0) + carry;
    limbs_[i] = static_cast<uint32_t>(t);
    carry = t >> 32;
    if (carry == 0 && i >= b.limbs_.size()) break;
  }
  if (carry != 0) limbs_.push_back(static_cast<uint32_t>(carry));
  return *this;
}

TBigNum& TBigNum::operator-=(const TBigNum& b) {
  uint32_t borrow = 0;
  for (size_t i = 0; i < limbs_.size(); ++i) {
    uint64_t sub = uint64_t{i < b.limbs_.size() ? b.limbs_[i] : 0u} + borrow;
    if (sub == 0 && i >= b.limbs_.size()) break;
    borrow = uint64_t{limbs_[i]} < sub ? 1 : 0;
    limbs_[i] = static_cast<uint32_t>(uint64_t{limbs_[i]} + (uint64_t{borrow} << 32) - sub);
  }
  Trim();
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
