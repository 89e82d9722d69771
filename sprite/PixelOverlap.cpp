// The pixel-exact test between two drawn frames: raw pixel values of the common area
// compared against each surface's colour key, in the surfaces' own format; on surfaces
// with per-pixel alpha, pixels of alpha 128 or more.
#include <algorithm>
#include <cstddef>

#include "Wrap.h"
#include "valdrune/graphics/Surface.h"
#include "valdrune/sprite/DXSprite.h"

namespace vd {

using namespace sprite_detail;

namespace {

// Unlocks on every way out.
class TLockGuard {
 public:
  TLockGuard() = default;
  TLockGuard(const TLockGuard&) = delete;
  TLockGuard& operator=(const TLockGuard&) = delete;
  ~TLockGuard() {
    if (surface_) surface_->Unlock();
  }
  bool Lock(TDirectDrawSurface& surface, const TRect& rect, TLockInfo& info) {
    if (!surface.Lock(&rect, info)) return false;
    surface_ = &surface;
    return true;
  }

 private:
  TDirectDrawSurface* surface_ = nullptr;
};

struct TRegion {
  int64_t Left, Top, Width, Height;
};

bool InsideSurface(const TRegion& r, const TDirectDrawSurface& s) {
  return r.Left >= 0 && r.Top >= 0 && r.Left + r.Width <= s.Width() &&
         r.Top + r.Height <= s.Height();
}

TRect ToRect(const TRegion& r) {
  return {static_cast<int32_t>(r.Left), static_cast<int32_t>(r.Top),
          static_cast<int32_t>(r.Left + r.Width), static_cast<int32_t>(r.Top + r.Height)};
}

// A pixel of B bytes, least significant byte first.
template <int B>
inline uint32_t ReadPixel(const uint8_t* p) {
  uint32_t v = p[0];
  if constexpr (B >= 2) v |= static_cast<uint32_t>(p[1]) << 8;
  if constexpr (B >= 3) v |= static_cast<uint32_t>(p[2]) << 16;
  if constexpr (B >= 4) v |= static_cast<uint32_t>(p[3]) << 24;
  return v;
}

template <int B>
bool AnyOpaquePair(const uint8_t* a, ptrdiff_t pitchA, uint32_t keyA, const uint8_t* b,
                   ptrdiff_t pitchB, uint32_t keyB, int64_t w, int64_t h) {
  for (int64_t y = 0; y < h; ++y) {
    const uint8_t* pa = a + y * pitchA;
    const uint8_t* pb = b + y * pitchB;
    for (int64_t x = 0; x < w; ++x, pa += B, pb += B)
      if (ReadPixel<B>(pa) != keyA && ReadPixel<B>(pb) != keyB) return true;
  }
  return false;
}

// A pixel that counts: for a surface with per-pixel alpha (A) one whose alpha is at least
// one half, otherwise one other than the key.
template <int B, bool A>
inline bool Opaque(const uint8_t* p, uint32_t key) {
  if constexpr (A)
    return p[3] >= 128;
  else
    return ReadPixel<B>(p) != key;
}

template <int B1, bool A1, int B2, bool A2>
bool AnyOpaquePairMixed(const uint8_t* a, ptrdiff_t pitchA, uint32_t keyA, const uint8_t* b,
                        ptrdiff_t pitchB, uint32_t keyB, int64_t w, int64_t h) {
  for (int64_t y = 0; y < h; ++y) {
    const uint8_t* pa = a + y * pitchA;
    const uint8_t* pb = b + y * pitchB;
    for (int64_t x = 0; x < w; ++x, pa += B1, pb += B2)
      if (Opaque<B1, A1>(pa, keyA) && Opaque<B2, A2>(pb, keyB)) return true;
  }
  return false;
}

// The pair when one surface (or both) has per-pixel alpha: any depth on the other side.
bool AnyOpaqueWithAlpha(bool alpha1, const uint8_t* a, const TLockInfo& ia, bool alpha2,
                        const uint8_t* b, const TLockInfo& ib, int64_t w, int64_t h) {
  const uint32_t ka = ia.ColorKey, kb = ib.ColorKey;
  if (alpha1 && alpha2)
    return AnyOpaquePairMixed<4, true, 4, true>(a, ia.Pitch, ka, b, ib.Pitch, kb, w, h);
  if (!alpha1) {
    // The same with the sides swapped: the answer does not depend on the order.
    return AnyOpaqueWithAlpha(true, b, ib, false, a, ia, w, h);
  }
  switch (ib.BitCount) {
    case 8:
      return AnyOpaquePairMixed<4, true, 1, false>(a, ia.Pitch, ka, b, ib.Pitch, kb, w, h);
    case 16:
      return AnyOpaquePairMixed<4, true, 2, false>(a, ia.Pitch, ka, b, ib.Pitch, kb, w, h);
    case 24:
      return AnyOpaquePairMixed<4, true, 3, false>(a, ia.Pitch, ka, b, ib.Pitch, kb, w, h);
    case 32:
      return AnyOpaquePairMixed<4, true, 4, false>(a, ia.Pitch, ka, b, ib.Pitch, kb, w, h);
    default:
      return false;
  }
}

}  // namespace

bool PixelOverlap(TDirectDrawSurface* s1, const TRect& r1, int32_t x1, int32_t y1,
                  TDirectDrawSurface* s2, const TRect& r2, int32_t x2, int32_t y2) {
  const int32_t w1 = WrapSub(r1.Right, r1.Left), h1 = WrapSub(r1.Bottom, r1.Top);
  const int32_t w2 = WrapSub(r2.Right, r2.Left), h2 = WrapSub(r2.Bottom, r2.Top);
  if (!OverlapRect(WrapBounds(x1, y1, w1, h1), WrapBounds(x2, y2, w2, h2))) return false;
  if (!s1 || !s2) return true;

  // The common area, in 64 bits so that no offset can wrap into another part of a surface.
  const int64_t dx = int64_t{x2} - x1, dy = int64_t{y2} - y1;
  const int64_t ax = std::max<int64_t>(dx, 0), ay = std::max<int64_t>(dy, 0);
  const int64_t bx = std::max<int64_t>(-dx, 0), by = std::max<int64_t>(-dy, 0);
  const int64_t w = std::min<int64_t>(w1 - ax, w2 - bx);
  const int64_t h = std::min<int64_t>(h1 - ay, h2 - by);
  const TRegion reg1{int64_t{r1.Left} + ax, int64_t{r1.Top} + ay, w, h};
  const TRegion reg2{int64_t{r2.Left} + bx, int64_t{r2.Top} + by, w, h};
  // Nothing to compare, or a region the surface does not hold: as a lock that fails.
  if (w <= 0 || h <= 0 || !InsideSurface(reg1, *s1) || !InsideSurface(reg2, *s2)) return false;

  TLockGuard lock1, lock2;  // unlocked in reverse: the second surface first
  TLockInfo info1, info2;
  const uint8_t* bits1;
  const uint8_t* bits2;
  if (s1 == s2) {
    // One lock on the area holding both regions.
    const int64_t l = std::min(reg1.Left, reg2.Left), t = std::min(reg1.Top, reg2.Top);
    const TRegion both{l, t, std::max(reg1.Left, reg2.Left) + w - l,
                       std::max(reg1.Top, reg2.Top) + h - t};
    if (!lock1.Lock(*s1, ToRect(both), info1) || !info1.Bits) return false;
    info2 = info1;
    const int32_t bytes = info1.BitCount / 8;
    bits1 = info1.Bits + (reg1.Top - t) * info1.Pitch + (reg1.Left - l) * bytes;
    bits2 = info1.Bits + (reg2.Top - t) * info1.Pitch + (reg2.Left - l) * bytes;
  } else {
    if (!lock1.Lock(*s1, ToRect(reg1), info1) || !info1.Bits) return false;
    if (!lock2.Lock(*s2, ToRect(reg2), info2) || !info2.Bits) return false;
    bits1 = info1.Bits;
    bits2 = info2.Bits;
  }
  // Pictures with per-pixel alpha count their pixels of alpha 128 or more, against a
  // surface of any depth.
  const bool alpha1 = s1->PixelFormat() == TSurfacePixelFormat::ARGB8888;
  const bool alpha2 = s2->PixelFormat() == TSurfacePixelFormat::ARGB8888;
  if (alpha1 || alpha2) return AnyOpaqueWithAlpha(alpha1, bits1, info1, alpha2, bits2, info2, w, h);
  // Different depths cannot be compared: the bounding test stands.
  if (info1.BitCount != info2.BitCount) return true;

  const uint32_t k1 = info1.ColorKey, k2 = info2.ColorKey;
  switch (info1.BitCount) {
    case 8:
      return AnyOpaquePair<1>(bits1, info1.Pitch, k1, bits2, info2.Pitch, k2, w, h);
    case 16:
      return AnyOpaquePair<2>(bits1, info1.Pitch, k1, bits2, info2.Pitch, k2, w, h);
    case 24:
      return AnyOpaquePair<3>(bits1, info1.Pitch, k1, bits2, info2.Pitch, k2, w, h);
    case 32:
      return AnyOpaquePair<4>(bits1, info1.Pitch, k1, bits2, info2.Pitch, k2, w, h);
    default:
      return false;
  }
}

}  // namespace vd
