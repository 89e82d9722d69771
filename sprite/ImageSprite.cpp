// The image sprite: one pattern of an image item, animated through a run of patterns,
// optionally wrapping around the surface, optionally colliding pixel by pixel.
#include "ImageSpriteInline.h"
#include "Wrap.h"
#include "valdrune/images/DXDraws.h"
#include "valdrune/sprite/DXSprite.h"

namespace vd {

using namespace sprite_detail;

TImageSprite::TImageSprite(TSprite* parent) : TSprite(parent) {}

void TImageSprite::SetImage(TPictureCollectionItem* image) {
  image_ = image;
  if (TSpriteEngine* engine = Engine()) ++engine->shapeVersion_;  // the flat form's images
  Width = image_ ? image_->Width() : 0;
  Height = image_ ? image_->Height() : 0;
}

int32_t TImageSprite::DrawPatternIndex() const {
  return WrapAdd(Trunc32(AnimPos), AnimStart);
}

TRect TImageSprite::DrawRect() const {
  TRect r = BoundsRect();
  if (!image_) return r;
  const int32_t dx = WrapSub(Width, image_->Width()) / 2;
  const int32_t dy = WrapSub(Height, image_->Height()) / 2;
  return {WrapAdd(r.Left, dx), WrapAdd(r.Top, dy), WrapAdd(r.Right, dx), WrapAdd(r.Bottom, dy)};
}

void TImageSprite::Render() {
  if (!image_ || !Engine() || !Engine()->Surface()) return;
  RenderAt(BoundsRect(), Engine()->Surface());
}

void TImageSprite::Advance(int32_t moveCount) {
  StepAnimation(moveCount);
}

// `count` > 0. Within one run past either end the remainder is a single exact addition
// (no division): from count up to 2 * count it is pos - count, exact by Sterbenz's lemma
// whichever way pos / count rounds; from -count up to 0 it is pos + count, the sum the
// remainder makes too.
double TImageSprite::WrapLooped(int32_t count, double pos) {
  const double c = count;
  if (pos >= c && pos - c < c) return pos - c;
  if (pos < 0 && pos >= -c)
    pos += c;
  else
    pos = ModFloatInline(count, pos);
  // A position a rounding error below 0 wraps to count - tiny, which rounds to count
  // itself: outside the run. The place it stands for is the run's start.
  return pos >= c ? 0 : pos;
}

TRect TImageSprite::BoundsRect() const {
  return ImageBounds();
}

TRect TImageSprite::TiledBounds(int32_t l, int32_t t) const {
  const TRect sr = Engine() ? Engine()->SurfaceRect() : TRect{};
  // A wrap length of 0 or less (no surface yet, no size) leaves that axis alone.
  const int32_t wrapX = WrapAdd(sr.Right, Width);
  if (wrapX > 0) {
    l = ModInt(l, wrapX);
    if (l > sr.Right) l = WrapSub(l, wrapX);
  }
  const int32_t wrapY = WrapAdd(sr.Bottom, Height);
  if (wrapY > 0) {
    t = ModInt(t, wrapY);
    if (t > sr.Bottom) t = WrapSub(t, wrapY);
  }
  return WrapBounds(l, t, Width, Height);
}

bool TImageSprite::CanCollideWith(TSprite* other) {
  if (!PixelCheck) return true;
  auto* o = dynamic_cast<TImageSprite*>(other);
  if (!o) return true;

  // A frame without an image, or with a pattern index outside its image, has an empty
  // rectangle and no surface.
  struct Frame {
    TDirectDrawSurface* surface = nullptr;
    TRect rect;
    TRect at;
  };
  auto frameOf = [](const TImageSprite& s) {
    Frame f;
    const int32_t index = s.DrawPatternIndex();
    if (s.image_) {
      f.surface = s.image_->PatternSurface(index);
      f.rect = s.image_->PatternRect(index);
    }
    f.at = s.DrawRect();
    return f;
  };
  const Frame a = frameOf(*this), b = frameOf(*o);
  return PixelOverlap(a.surface, a.rect, a.at.Left, a.at.Top, b.surface, b.rect, b.at.Left,
                      b.at.Top);
}

}  // namespace vd
