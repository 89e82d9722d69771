// Small value types shared by every subsystem: rectangles, points, colours, bit sets and
// event handlers.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>

namespace vd {

// Right and Bottom lie just outside the rectangle: the rectangle at L, T of size W by H
// is (L, T, L + W, T + H).
struct TRect {
  // The edges, usually in pixels; Right and Bottom exclusive. Nothing keeps them ordered.
  int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
  // Right - Left and Bottom - Top: negative when the edges are crossed.
  int32_t Width() const { return Right - Left; }
  int32_t Height() const { return Bottom - Top; }
  // True when it covers no point: Right <= Left or Bottom <= Top.
  bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
  friend bool operator==(const TRect&, const TRect&) = default;
};

// The rectangle at `left`, `top` of `width` by `height`: (left, top, left + width,
// top + height); the sums are not checked for overflow.
inline TRect Bounds(int32_t left, int32_t top, int32_t width, int32_t height) {
  return {left, top, left + width, top + height};
}

// A position or an offset, usually in pixels.
struct TPoint {
  int32_t X = 0, Y = 0;  // across and down
  friend bool operator==(const TPoint&, const TPoint&) = default;
};

// 0x00BBGGRR for plain colours; 0x80000000 plus an index for the window system's colours;
// 0x1FFFFFFF for none. The one colour convention of the engine's interfaces (image lists'
// TransparentColor, the canvas's Font and Brush, TDirectDrawSurface::FillColor); colours
// written 0x00RRGGBB (the pixels TGraphic::ReadPixels gives, a Tiled tileset's Trans,
// HTML notation) convert with ColorFromRGB and ColorToRGB, and a surface's raw pixel values
// (Fill, Pixel) with TDirectDrawSurface::ColorPixel and PixelToRGB.
using TColor = int32_t;
inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clRed = 0x0000FF;
inline constexpr TColor clWhite = 0xFFFFFF;
inline constexpr TColor clAqua = 0xFFFF00;
inline constexpr TColor clNone = 0x1FFFFFFF;  // no colour; SystemColorToRGB gives black for it
// The window system's text colour (index 8, drawn black) and button face (index 15, drawn
// 0xC0C0C0 grey).
inline constexpr TColor clWindowText = static_cast<TColor>(0x80000008u);
inline constexpr TColor clBtnFace = static_cast<TColor>(0x8000000Fu);
// The plain colour of red, green and blue, 0..255 each.
inline constexpr TColor RGB(uint8_t r, uint8_t g, uint8_t b) {
  return static_cast<TColor>(r | (g << 8) | (b << 16));
}
// The plain colour written 0x00RRGGBB (the top byte is ignored).
inline constexpr TColor ColorFromRGB(uint32_t rgb) {
  return RGB(static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8),
             static_cast<uint8_t>(rgb));
}
// A plain colour as 0x00RRGGBB (the top byte is ignored: the window system's colours need
// SystemColorToRGB, valdrune/window/Controls.h).
inline constexpr uint32_t ColorToRGB(TColor color) {
  const auto c = static_cast<uint32_t>(color);
  return (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF);
}

// A set over the members of an enumeration with at most 64 members, stored as bits
// (member n is bit n). Members must have the values 0..63; others are undefined behaviour.
template <class E>
class TSet {
 public:
  // The empty set.
  constexpr TSet() = default;
  // The set of `members` ({} is the empty set; a member named twice counts once).
  constexpr TSet(std::initializer_list<E> members) {
    for (E m : members) Include(m);
  }
  // The set whose bit n says whether member n is in; every bit is kept as given.
  static constexpr TSet FromBits(uint64_t bits) {
    TSet s;
    s.bits_ = bits;
    return s;
  }
  // The bits as FromBits takes them (the integer a set property reads and writes).
  constexpr uint64_t Bits() const { return bits_; }
  // Whether `m` is in; Include and Exclude put it in and take it out (no effect if already so).
  constexpr bool Contains(E m) const { return (bits_ >> static_cast<unsigned>(m)) & 1u; }
  constexpr void Include(E m) { bits_ |= uint64_t{1} << static_cast<unsigned>(m); }
  constexpr void Exclude(E m) { bits_ &= ~(uint64_t{1} << static_cast<unsigned>(m)); }
  // True when no member is in.
  constexpr bool Empty() const { return bits_ == 0; }
  // Union, difference (the members of this one not in `o`) and intersection.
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
  std::function<Sig> Handler;  // what a call runs; empty for no handler
  std::string MethodName;      // the bound method's name, written back when not empty

  // No handler, no method name.
  TEvent() = default;
  // Takes over `handler`; `name` is the method it stands for (empty: none to write back).
  TEvent(std::function<Sig> handler, std::string name = {})
      : Handler(std::move(handler)), MethodName(std::move(name)) {}
  // True when a handler is set.
  explicit operator bool() const { return static_cast<bool>(Handler); }
  // Calls the handler with `args`, or does nothing when there is none; its result is dropped.
  template <class... A>
  void operator()(A&&... args) const {
    if (Handler) Handler(std::forward<A>(args)...);
  }
  // Drops the handler and the method name (nothing is written back afterwards).
  void Clear() {
    Handler = nullptr;
    MethodName.clear();
  }
};

class TObject;
// The plain event: the handler is told which object fired it.
using TNotifyEvent = TEvent<void(TObject* Sender)>;

}  // namespace vd
