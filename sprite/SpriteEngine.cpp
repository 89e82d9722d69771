// The engine sprite: the root of the tree, its surface, its counters and its list of
// sprites waiting to be freed.
#include "SpriteLists.h"
#include "valdrune/graphics/Surface.h"
#include "valdrune/sprite/DXSprite.h"

namespace vd {

TSpriteEngine::TSpriteEngine(TSprite* parent) : TSprite(parent) {
  state_ |= kEngineBit;
}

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
  while (deadLive_ > 0) {
    while (!dead_.back()) dead_.pop_back();
    delete dead_.back();
  }
  dead_.clear();
}

void TSpriteEngine::AddDead(TSprite* s) {
  s->deadSlot_ = static_cast<uint32_t>(dead_.size());
  dead_.push_back(s);
  ++deadLive_;
  ++deadVersion_;
}

void TSpriteEngine::RemoveDeadEntry(TSprite* s) {
  dead_[s->deadSlot_] = nullptr;
  --deadLive_;
  ++deadVersion_;
  while (!dead_.empty() && !dead_.back()) dead_.pop_back();
  if (TChildLists::TooHoley(dead_.size(), deadLive_)) {
    uint32_t j = 0;
    for (TSprite* d : dead_)
      if (d) {
        d->deadSlot_ = j;
        dead_[j++] = d;
      }
    dead_.resize(j);
  }
}

const TList<TSprite*>& TSpriteEngine::DeadList() const {
  if (deadViewVersion_ != deadVersion_) {
    deadView_.Clear();
    for (TSprite* d : dead_)
      if (d) deadView_.Add(d);
    deadViewVersion_ = deadVersion_;
  }
  return deadView_;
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
