// Small value types shared by every subsystem: rectangles, points, colours, bit sets and
// event handlers.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

namespace vd {

// Right and Bottom lie just outside the rectangle: the rectangle at L, T of size W by H
// is (L, T, L + W, T + H).
struct TRect {
  int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
  int32_t Width() const { return Right - Left; }
  int32_t Height() const { return Bottom - Top; }
  bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
  friend bool operator==(const TRect&, const TRect&) = default;
};

inline TRect Bounds(int32_t left, int32_t top, int32_t width, int32_t height) {
  return {left, top, left + width, top + height};
}

struct TPoint {
  int32_t X = 0, Y = 0;
  friend bool operator==(const TPoint&, const TPoint&) = default;
};

// 0x00BBGGRR for plain colours; 0x80000000 plus an index for the window system's colours;
// 0x1FFFFFFF for none.
using TColor = int32_t;
inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clRed = 0x0000FF;
inline constexpr TColor clWhite = 0xFFFFFF;
inline constexpr TColor clAqua = 0xFFFF00;
inline constexpr TColor clNone = 0x1FFFFFFF;
inline constexpr TColor clWindowText = static_cast<TColor>(0x80000008u);
inline constexpr TColor clBtnFace = static_cast<TColor>(0x8000000Fu);
inline constexpr TColor RGB(uint8_t r, uint8_t g, uint8_t b) {
  return static_cast<TColor>(r | (g << 8) | (b << 16));
}

// A set over the members of an enumeration with at most 64 members, stored as bits
// (member n is bit n).
template <class E>
class TSet {
 public:
  constexpr TSet() = default;
  constexpr TSet(std::initializer_list<E> members) {
    for (E m : members) Include(m);
  }
  static constexpr TSet FromBits(uint64_t bits) {
    TSet s;
    s.bits_ = bits;
    return s;
  }
  constexpr uint64_t Bits() const { return bits_; }
  constexpr bool Contains(E m) const { return (bits_ >> static_cast<unsigned>(m)) & 1u; }
  constexpr void Include(E m) { bits_ |= uint64_t{1} << static_cast<unsigned>(m); }
  constexpr void Exclude(E m) { bits_ &= ~(uint64_t{1} << static_cast<unsigned>(m)); }
  constexpr bool Empty() const { return bits_ == 0; }
  constexpr TSet operator+(TSet o) const { return FromBits(bits_ | o.bits_); }
  constexpr TSet operator-(TSet o) const { return FromBits(bits_ & ~o.bits_); }
  constexpr TSet operator*(TSet o) const { return FromBits(bits_ & o.bits_); }
  friend constexpr bool operator==(TSet, TSet) = default;

 private:
  uint64_t bits_ = 0;
};

// An event handler bound from stored settings: the handler and the name of the method it
// was bound to (empty when it was set in code), which the stream writer writes back.
template <class Sig>
struct TEvent {
  std::function<Sig> Handler;
  std::string MethodName;

  TEvent() = default;
  TEvent(std::function<Sig> handler, std::string name = {})
      : Handler(std::move(handler)), MethodName(std::move(name)) {}
  explicit operator bool() const { return static_cast<bool>(Handler); }
  template <class... A>
  void operator()(A&&... args) const {
    if (Handler) Handler(std::forward<A>(args)...);
  }
  void Clear() {
    Handler = nullptr;
    MethodName.clear();
  }
};

class TObject;
using TNotifyEvent = TEvent<void(TObject* Sender)>;

}  // namespace vd
