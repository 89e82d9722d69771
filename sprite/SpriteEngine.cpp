// The engine sprite: the root of the tree, its surface, its counters and its list of
// sprites waiting to be freed.
#include "valdrune/graphics/Surface.h"
#include "valdrune/sprite/DXSprite.h"

namespace vd {

TSpriteEngine::TSpriteEngine(TSprite* parent) : TSprite(parent) {}

TSpriteEngine::~TSpriteEngine() {
  // The sprites leave the DeadList as they go, so it must outlive them.
  Clear();
}

void TSpriteEngine::Draw() {
  drawCount_ = 0;
  TSprite::Draw();
}

void TSpriteEngine::RemoveDead() {
  // Destroying a sprite takes it (and any dead descendants) off the list.
  while (!deadList_.Empty()) delete deadList_[deadList_.Count() - 1];
}

void TSpriteEngine::SetSurface(TDirectDrawSurface* surface) {
  surface_ = surface;
  if (surface_) {
    surfaceRect_ = {0, 0, surface_->Width(), surface_->Height()};
    Width = surfaceRect_.Right - surfaceRect_.Left;
    Height = surfaceRect_.Bottom - surfaceRect_.Top;
  }
}

}  // namespace vd
