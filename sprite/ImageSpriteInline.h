// The image sprite's per-sprite work, inline: the virtual operations use it, and so do
// the passes, which call it directly for sprites whose class is TImageSprite itself.
#pragma once

#include "BandDrawer.h"
#include "Wrap.h"
#include "valdrune/images/DXDraws.h"
#include "valdrune/sprite/DXSprite.h"

namespace vd {

[[gnu::always_inline]] inline TRect TImageSprite::ImageBounds() const {
  const TPoint p = TruncatedWorldPos();
  return Tile ? TiledBounds(p.X, p.Y) : sprite_detail::WrapBounds(p.X, p.Y, Width, Height);
}

// The same, given the parent's WorldX and WorldY, which a pass knows for all the siblings:
// the sums are the ones WorldX and WorldY make.
[[gnu::always_inline]] inline TRect TImageSprite::ImageBoundsUnder(double parentX,
                                                                   double parentY) const {
  using sprite_detail::Trunc32;
  const int32_t l = Trunc32(parentX + X), t = Trunc32(parentY + Y);
  return Tile ? TiledBounds(l, t) : sprite_detail::WrapBounds(l, t, Width, Height);
}

// `ticks` is the move count (as a floating value, the way it enters the product).
[[gnu::always_inline]] inline void TImageSprite::StepAnimation(double ticks) {
  const double pos = AnimPos + ticks * AnimSpeed;
  AnimPos = pos;
  // The common case, a looped run that stays inside 0 .. AnimCount (then AnimCount > 0),
  // tested first and at once: the movement pass asks it of every sprite.
  const unsigned inRun = unsigned{AnimLooped} & unsigned{pos >= 0} & unsigned{pos < AnimCount};
  if (__builtin_expect(inRun, 1)) return;
  if (AnimLooped) {
    if (AnimCount <= 0)
      AnimPos = 0;
    else
      AnimPos = WrapLooped(AnimCount, AnimPos);
  } else {
    if (AnimPos >= AnimCount) {
      AnimPos = sprite_detail::WrapSub(AnimCount, 1);
      AnimSpeed = 0;
    }
    if (AnimPos < 0) {
      AnimPos = 0;
      AnimSpeed = 0;
    }
  }
}

inline void TImageSprite::RenderAt(const TRect& bounds, TDirectDrawSurface* surface) {
  if (!image_ || !surface) return;
  using sprite_detail::WrapAdd;
  using sprite_detail::WrapSub;
  const int32_t dx = WrapSub(Width, image_->Width()) / 2;
  const int32_t dy = WrapSub(Height, image_->Height()) / 2;
  const int32_t x = WrapAdd(bounds.Left, dx), y = WrapAdd(bounds.Top, dy);
  const int32_t index = WrapAdd(sprite_detail::Trunc32(AnimPos), AnimStart);
  sprite_detail::DrawPattern(*surface, *image_, x, y, index, alpha_, BlendMode());
}

// The drawing pass's step for an image sprite without children under a parent at
// (parentX, parentY): culled, rendered and counted.
[[gnu::always_inline]] inline void TImageSprite::DrawLeafUnder(double parentX, double parentY,
                                                               TSpriteEngine& engine) {
  const TRect bounds = ImageBoundsUnder(parentX, parentY);
  if (OverlapRect(bounds, engine.surfaceRect_)) {
    RenderAt(bounds, engine.surface_);
    engine.drawCount_ = sprite_detail::WrapAdd(engine.drawCount_, 1);
  }
}

}  // namespace vd
