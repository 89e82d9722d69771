// The engine sprite: the root of the tree, its surface, its counters and its list of
// sprites waiting to be freed.
#include <algorithm>
#include <system_error>

#include "BandDrawer.h"
#include "Prefetch.h"
#include "SpriteLists.h"
#include "valdrune/graphics/Surface.h"
#include "valdrune/sprite/DXSprite.h"

namespace vd {

using sprite_detail::activeDrawer;
using sprite_detail::TBandDrawer;

TSpriteEngine::TSpriteEngine(TSprite* parent)
    : TSprite(parent), hiddenSkip_(sprite_detail::DefaultHiddenSkip()) {
  state_ |= kEngineBit;
}

TSpriteEngine::~TSpriteEngine() {
  // The sprites leave the DeadList as they go, so it must outlive them.
  Clear();
}

void TSpriteEngine::Draw() {
  const int32_t lastDrawCount = drawCount_;
  drawCount_ = 0;
  drewFromTop_ = false;
  const int32_t threads = Threads();
  // A pass inside another (a Render drawing an engine) draws as that one does. Left to
  // itself, a small tree draws on one thread: waking the others costs more than it saves.
  if (threads <= 1 || activeDrawer || (threads_ == 0 && allCount_ < kThreadedFrom)) {
    if (!Visible) return;
    // A pile deep enough to hide much goes through the flat form, which can skip it.
    if (!activeDrawer && SkipMayPay(lastDrawCount)) {
      if (!soloDrawer_) soloDrawer_ = std::make_unique<TBandDrawer>(1);
      if (DrawFlat(*soloDrawer_)) return;
    }
    if (DrawOrdered()) return;
    return TSprite::Draw();
  }
  if (!drawer_ || drawer_->Threads() != threads) {
    drawer_.reset();
    try {
      drawer_ = std::make_unique<TBandDrawer>(threads);
    } catch (const std::system_error&) {
      threads_ = 1;  // no threads to be had: one thread from now on
      return TSprite::Draw();
    }
  }
  if (Visible && DrawFlat(*drawer_)) return;
  // What was written down is drawn however the walk ends (a Render may raise).
  struct TActive {
    explicit TActive(TBandDrawer& d) { activeDrawer = &d; }
    ~TActive() {
      TBandDrawer* d = activeDrawer;
      activeDrawer = nullptr;
      d->Flush();
    }
  } active(*drawer_);
  TSprite::Draw();
}

bool TSpriteEngine::SkipMayPay(int32_t lastDrawCount) const {
  if (!hiddenSkip_ || !surface_ || node_.parent) return false;
  if (reachPerSprite_ < 0) return true;  // nothing known yet: the flat form finds out
  const double pixels = static_cast<double>(surface_->Width()) * surface_->Height();
  return lastDrawCount * reachPerSprite_ >= sprite_detail::kHiddenSkipFrom * pixels;
}

int32_t TSpriteEngine::Threads() const {
#ifdef __EMSCRIPTEN__
  return 1;
#else
  return threads_ > 0 ? threads_ : sprite_detail::DefaultDrawThreads();
#endif
}

void TSpriteEngine::SetThreads(int32_t threads) {
  threads_ = std::min(std::max(threads, 0), 64);
}

void TSpriteEngine::RemoveDead() {
  // In a large tree the dead lie scattered: each one and its places in its parent's lists
  // are cache misses. They are asked for ahead, in two steps: the sprite kPrefetchAhead
  // entries on, then, once it has come in, the place it names. A live entry is a live
  // sprite (one that goes takes its entry with it), so reading it is safe; a hint that has
  // gone stale costs nothing but the hint.
  constexpr size_t kAhead = sprite_detail::kPrefetchAhead;
  auto askForSprite = [](const TSprite* s) { sprite_detail::PrefetchSprite(s); };
  auto askForPlaces = [](const TSprite& s) {
    const TChildLists& lists = *s.node_.parent->node_.lists;
    __builtin_prefetch(&lists.children[s.node_.childSlot]);
  };
  // Destroying a sprite takes it (and any dead descendants) off the list.
  while (deadLive_ > 0) {
    while (!dead_.back()) dead_.pop_back();
    const size_t last = dead_.size() - 1;
    if (last >= kAhead && dead_[last - kAhead]) askForSprite(dead_[last - kAhead]);
    if (last >= kAhead / 2 && dead_[last - kAhead / 2]) askForPlaces(*dead_[last - kAhead / 2]);
    delete dead_.back();
  }
  dead_.clear();
}

void TSpriteEngine::AddDead(TSprite* s) {
  s->node_.deadSlot = static_cast<uint32_t>(dead_.size());
  dead_.push_back(s);
  ++deadLive_;
  ++deadVersion_;
}

void TSpriteEngine::RemoveDeadEntry(TSprite* s) {
  dead_[s->node_.deadSlot] = nullptr;
  --deadLive_;
  ++deadVersion_;
  while (!dead_.empty() && !dead_.back()) dead_.pop_back();
  if (TChildLists::TooHoley(dead_.size(), deadLive_))
    TChildLists::Compact<&TSprite::TNode::deadSlot>(dead_);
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
