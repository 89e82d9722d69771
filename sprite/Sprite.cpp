// The sprite tree: construction and destruction, the Z-ordered draw list, the movement,
// drawing and collision passes and the hit test; the rectangle and remainder helpers.
#include "Wrap.h"
#include "valdrune/sprite/DXSprite.h"

namespace vd {

using namespace sprite_detail;

namespace {

// A sprite's own state is meant to stay within one cache line on 64-bit machines.
static_assert(sizeof(void*) != 8 || sizeof(TSprite) <= 64);

constexpr int32_t kPrefetchAhead = 8;

// Brings the first two cache lines of a sprite in, where a pass reads it.
inline void Prefetch(const TSprite* s) {
  const char* p = reinterpret_cast<const char*>(s);
  __builtin_prefetch(p);
  __builtin_prefetch(p + 64);
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Helpers

int32_t ModInt(int32_t a, int32_t b) {
  if (b == 0) return a;
  int32_t r = WrapRem(a, b);
  return r < 0 ? WrapAdd(r, b) : r;
}

void sprite_detail::RaiseRangeError() {
  throw ERangeError(msg::RangeError);
}

double ModFloat(int32_t i, double d) {
  return ModFloatInline(i, d);
}

bool PointInRect(const TPoint& p, const TRect& r) {
  return r.Left <= p.X && p.X <= r.Right && r.Top <= p.Y && p.Y <= r.Bottom;
}

// ---------------------------------------------------------------------------------------
// Construction and destruction

TSprite::TSprite(TSprite* parent) : parent_(parent) {
  if (parent_) {
    parent_->AddChild(this);
    auto* parentEngine = dynamic_cast<TSpriteEngine*>(parent_);
    engine_ = parentEngine ? parentEngine : parent_->engine_;
    if (engine_) engine_->allCount_ = WrapAdd(engine_->allCount_, 1);
  }
}

TSprite::~TSprite() {
  Clear();
  if (parent_) {
    if (engine_) {
      engine_->allCount_ = WrapSub(engine_->allCount_, 1);
    }
    parent_->RemoveChild(this);
    if (isDead_ && engine_) {
      // Searched from the end: RemoveDead frees the list's last entry first.
      TList<TSprite*>& dead = engine_->deadList_;
      for (int32_t i = dead.Count() - 1; i >= 0; --i)
        if (dead[i] == this) {
          dead.Delete(i);
          break;
        }
    }
  }
  lists_.reset();
}

void TSprite::Clear() {
  while (Count() > 0) delete lists_->Children[Count() - 1];
}

void TSprite::AddChild(TSprite* child) {
  if (!lists_) lists_ = std::make_unique<TChildLists>();
  lists_->Children.Add(child);
  InsertByZ(child);
}

void TSprite::RemoveChild(TSprite* child) {
  if (!lists_) return;
  TList<TSprite*>& children = lists_->Children;
  // From the end: Clear destroys the last child first.
  for (int32_t i = children.Count() - 1; i >= 0; --i)
    if (children[i] == child) {
      children.Delete(i);
      break;
    }
  RemoveFromDrawList(child, child->z_);
  if (children.Empty()) lists_.reset();
}

// Binary search for the lower bound of the child's Z: it lands before every sibling of
// equal Z.
void TSprite::InsertByZ(TSprite* child) {
  TList<TSprite*>& list = lists_->DrawList;
  int32_t lo = 0, hi = list.Count() - 1;
  while (lo <= hi) {
    int32_t m = lo + (hi - lo) / 2;
    if (list[m]->z_ < child->z_)
      lo = m + 1;
    else
      hi = m - 1;
  }
  list.Insert(lo, child);
}

// `oldZ` is the Z under which the child was sorted in.
void TSprite::RemoveFromDrawList(TSprite* child, int32_t oldZ) {
  if (!lists_) return;
  TList<TSprite*>& list = lists_->DrawList;
  int32_t lo = 0, hi = list.Count() - 1;
  while (lo <= hi) {
    int32_t m = lo + (hi - lo) / 2;
    if (list[m]->z_ < oldZ)
      lo = m + 1;
    else
      hi = m - 1;
  }
  for (int32_t i = lo; i < list.Count() && list[i]->z_ == oldZ; ++i)
    if (list[i] == child) {
      list.Delete(i);
      return;
    }
  list.Remove(child);
}

// ---------------------------------------------------------------------------------------
// Children, Z, death

TSprite* TSprite::Items(int32_t index) const {
  if (!lists_) throw ESpriteError(Format("Index of the list exceeds the range. (%d)", {index}));
  return lists_->Children.Items(index);
}

void TSprite::Dead() {
  if (isDead_) return;
  isDead_ = true;
  if (engine_) engine_->deadList_.Add(this);
}

void TSprite::SetZ(int32_t z) {
  if (z == z_) return;
  if (parent_) parent_->RemoveFromDrawList(this, z_);
  z_ = z;
  if (parent_) parent_->InsertByZ(this);
}

double TSprite::DeepWorldX() const {
  return parent_->WorldX() + X;
}
double TSprite::DeepWorldY() const {
  return parent_->WorldY() + Y;
}

// ---------------------------------------------------------------------------------------
// Virtual defaults

void TSprite::Collided(TSprite*, bool&) {}
void TSprite::Render() {}
void TSprite::Advance(int32_t) {}
bool TSprite::CanCollideWith(TSprite*) {
  return true;
}

TRect TSprite::BoundsRect() const {
  const TPoint p = TruncatedWorldPos();
  return WrapBounds(p.X, p.Y, Width, Height);
}

// ---------------------------------------------------------------------------------------
// Passes
//
// Each pass handles a parent's children in the parent's own loop and descends only into
// children that have children: a leaf costs no call of its own.

void TSprite::Move(int32_t moveCount) {
  if (!Movable) return;
  Advance(moveCount);
  MoveChildren(moveCount);
}

void TSprite::MoveChildren(int32_t moveCount) {
  const int32_t n = Count();  // after this sprite's Advance: the children it made take part
  for (int32_t i = 0; i < n; ++i) {
    TSprite* child = ChildAt(i);
    if (!child) break;
    if (!child->Movable) continue;
    child->Advance(moveCount);
    if (child->lists_) child->MoveChildren(moveCount);
  }
}

void TSprite::Draw() {
  DrawTree();
}

void TSprite::DrawTree() {
  if (!Visible) return;
  DrawSelf();
  DrawChildren();
}

inline void TSprite::DrawSelf() {
  if (engine_ && OverlapRect(BoundsRect(), engine_->surfaceRect_)) {
    Render();
    engine_->drawCount_ = WrapAdd(engine_->drawCount_, 1);
  }
}

void TSprite::DrawChildren() {
  const int32_t n = lists_ ? lists_->DrawList.Count() : 0;
  for (int32_t i = 0; i < n; ++i) {
    TSprite* child = DrawEntryAt(i);
    if (!child) break;
    // Z order is not creation order: the entries lie scattered in memory, so ask for the
    // ones a few steps ahead before they are needed.
    if (i + kPrefetchAhead < n) Prefetch(lists_->DrawList[i + kPrefetchAhead]);
    if (!child->Visible) continue;
    child->DrawSelf();
    if (child->lists_) child->DrawChildren();
  }
}

int32_t TSprite::Collide() {
  if (!engine_ || isDead_ || !Collidable) return 0;
  TSpriteEngine& engine = *engine_;
  engine.collisionCount_ = 0;
  engine.collisionDone_ = false;
  engine.collisionRect_ = BoundsRect();
  engine.collisionSprite_ = this;
  engine.CollideChildren(engine, this);
  return engine.collisionCount_;
}

// Tests this (collidable) sprite against the query's origin; true when the walk may go on
// into its children.
inline bool TSprite::CollisionTest(TSpriteEngine& engine, TSprite* origin) {
  if (this != origin && OverlapRect(BoundsRect(), engine.collisionRect_) &&
      origin->CanCollideWith(this) && CanCollideWith(origin)) {
    engine.collisionCount_ = WrapAdd(engine.collisionCount_, 1);
    origin->Collided(this, engine.collisionDone_);
    if (!origin->Collidable || origin->isDead_) engine.collisionDone_ = true;
  }
  return !engine.collisionDone_;
}

void TSprite::CollideChildren(TSpriteEngine& engine, TSprite* origin) {
  const int32_t n = Count();
  for (int32_t i = 0; i < n; ++i) {
    TSprite* child = ChildAt(i);
    if (!child) break;
    if (!child->Collidable) continue;  // skipped with everything below it
    if (child->CollisionTest(engine, origin) && child->lists_)
      child->CollideChildren(engine, origin);
  }
}

TSprite* TSprite::SpriteAt(int32_t x, int32_t y) const {
  TSprite* result = nullptr;
  const double px = x - X, py = y - Y;
  const int32_t n = Count();
  for (int32_t i = 0; i < n; ++i) lists_->Children[i]->Probe(px, py, result);
  return result;
}

void TSprite::Probe(double px, double py, TSprite*& result) const {
  if (Visible) {
    TRect r = WrapBounds(Round32Wrap(X), Round32Wrap(Y), Width, Height);
    TPoint p{Round32Wrap(px), Round32Wrap(py)};
    if (PointInRect(p, r) && (!result || result->z_ < z_)) result = const_cast<TSprite*>(this);
  }
  const int32_t n = Count();
  for (int32_t i = 0; i < n; ++i) lists_->Children[i]->Probe(px - X, py - Y, result);
}

}  // namespace vd
