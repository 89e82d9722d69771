// The sprite tree: construction and destruction, the Z-ordered draw list, the movement,
// drawing and collision passes and the hit test; the rectangle and remainder helpers.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <typeinfo>
#if defined(__x86_64__)
#include <emmintrin.h>
#endif

#include "BandDrawer.h"
#include "ImageSpriteInline.h"
#include "Prefetch.h"
#include "SpriteLists.h"
#include "Wrap.h"
#include "valdrune/sprite/DXSprite.h"

namespace vd {

using namespace sprite_detail;

namespace {

// Small sprites: the passes over large trees are bound by the memory they read. The image
// sprite's fields fill the base's tail (see the header); a sprite that grows shows here.
static_assert(sizeof(void*) != 8 || (sizeof(TSprite) <= 72 && sizeof(TImageSprite) <= 104));

// How far into a children list of `size` entries the loop may prefetch.
inline size_t PrefetchLimit(size_t size) {
  return size >= kPrefetchFrom ? size : 0;
}

#if defined(__x86_64__)
// The passes test the flags of the common child in one load: the eight bytes from
// Collidable on, which are Collidable, Movable, Visible, the state, then an image sprite's
// Tile, AnimLooped, PixelCheck and alpha (the layout the header gives; MoveChildren checks
// it). Byte `at` of the value is the one at Collidable + at.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
constexpr size_t kFlagsAt = offsetof(TSprite, Collidable);
#pragma GCC diagnostic pop
constexpr int kCollidableAt = 0, kMovableAt = 1, kStateAt = 3, kTileAt = 4, kLoopedAt = 5;
static_assert(kFlagsAt + 8 <= sizeof(TSprite));

constexpr uint64_t FlagByte(int at, unsigned value) {
  return uint64_t{value} << (8 * at);
}

inline uint64_t FlagBytes(const TSprite* s) {
  uint64_t flags;
  std::memcpy(&flags, reinterpret_cast<const char*>(s) + kFlagsAt, sizeof flags);
  return flags;
}
#endif

// Whether the rectangle of a sprite under a parent at (baseX, baseY) surely misses the
// query's (false: it may hit). On x86-64 both axes at once: the positions are added and
// truncated in two lanes by the 32-bit truncation, whose "indefinite" value stands for
// anything out of its range, the far edges wrap as in WrapBounds, and OverlapRect's four
// comparisons are two. A lane at that value is never sure: the exact truncation decides
// (the lowest 32-bit value itself, a position beyond 32 bits whose low bits count, the
// range error).
class TQueryMiss {
 public:
#if defined(__x86_64__)
  TQueryMiss(const TRect& q, double baseX, double baseY)
      : base_(_mm_set_pd(baseY, baseX)),
        far_(_mm_set_epi32(0, 0, q.Bottom, q.Right)),
        near_(_mm_set_epi32(0, 0, q.Top, q.Left)) {}

  bool operator()(const TSprite& s) const {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
    static_assert(offsetof(TSprite, Y) == offsetof(TSprite, X) + 8 &&
                  offsetof(TSprite, Height) == offsetof(TSprite, Width) + 4);
#pragma GCC diagnostic pop
    const __m128i lt = _mm_cvttpd_epi32(_mm_add_pd(_mm_loadu_pd(&s.X), base_));
    const __m128i rb =
        _mm_add_epi32(lt, _mm_loadl_epi64(reinterpret_cast<const __m128i*>(&s.Width)));
    // Lanes 0 and 1: the two axes overlap; lanes 2 and 3: their truncation is not sure.
    const __m128i overlap = _mm_and_si128(_mm_cmpgt_epi32(far_, lt), _mm_cmpgt_epi32(rb, near_));
    const __m128i unsure = _mm_slli_si128(_mm_cmpeq_epi32(lt, _mm_set1_epi32(INT32_MIN)), 8);
    return _mm_movemask_ps(_mm_castsi128_ps(_mm_or_si128(overlap, unsure))) < 3;
  }

 private:
  __m128d base_;
  __m128i far_, near_;  // the query's right and bottom edges, its left and top ones
#else
  TQueryMiss(const TRect& q, double baseX, double baseY)
      : query_(q), baseX_(baseX), baseY_(baseY) {}

  bool operator()(const TSprite& s) const {
    const int32_t l = Trunc32(baseX_ + s.X), t = Trunc32(baseY_ + s.Y);
    return !OverlapRect(WrapBounds(l, t, s.Width, s.Height), query_);
  }

 private:
  TRect query_;
  double baseX_, baseY_;
#endif
};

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

TSprite::TSprite(TSprite* parent) {
  node_.parent = parent;
  if (node_.parent) {
    node_.parent->AddChild(this);
    if (TSpriteEngine* engine = Engine()) engine->allCount_ = WrapAdd(engine->allCount_, 1);
  }
}

TSprite::~TSprite() {
  Clear();
  if (node_.parent) {
    TSpriteEngine* engine = Engine();
    if (engine) engine->allCount_ = WrapSub(engine->allCount_, 1);
    node_.parent->RemoveChild(this);
    if (IsDead() && engine) engine->RemoveDeadEntry(this);
  }
  TChildLists::Drop(*this, false);
}

TSpriteEngine* TSprite::Engine() const {
  for (TSprite* p = node_.parent; p; p = p->node_.parent)
    if (p->IsEngine()) return static_cast<TSpriteEngine*>(p);
  return nullptr;
}

void TSprite::Clear() {
  while (node_.lists && node_.lists->live > 0) {
    std::vector<TSprite*>& children = node_.lists->children;
    while (!children.back()) children.pop_back();
    delete children.back();
  }
}

void TSprite::AddChild(TSprite* child) {
  if (!node_.lists) TChildLists::Make(*this);
  node_.lists->AppendChild(child);
  node_.lists->InsertDraw(child);
}

void TSprite::RemoveChild(TSprite* child) {
  TChildLists& lists = *node_.lists;
  lists.RemoveChildEntry(child);
  lists.RemoveDraw(child);
  // A walk still on the lists frees them when it ends.
  if (lists.live == 0 && lists.walkers == 0) TChildLists::Drop(*this);
}

void TSprite::ResolveKind() const {
  const std::type_info& type = typeid(*this);
  TKind kind = TKind::Other;
  if (type == typeid(TSprite) || type == typeid(TSpriteEngine))
    kind = TKind::Plain;
  else if (type == typeid(TImageSprite))
    kind = TKind::Image;
  else if (type == typeid(TBackgroundSprite))
    kind = TKind::Background;
  state_ = static_cast<uint8_t>((state_ & ~kKindBits) | static_cast<uint8_t>(kind));
}

// ---------------------------------------------------------------------------------------
// Children, Z, death

const TList<TSprite*>* TSprite::Children() const {
  if (!node_.lists || node_.lists->live == 0) return nullptr;
  TChildLists& lists = *node_.lists;
  if (lists.childViewVersion != lists.childVersion) {
    lists.childView.Clear();
    for (TSprite* s : lists.children)
      if (s) lists.childView.Add(s);
    lists.childViewVersion = lists.childVersion;
  }
  return &lists.childView;
}

const TList<TSprite*>* TSprite::DrawList() const {
  if (!node_.lists || node_.lists->live == 0) return nullptr;
  TChildLists& lists = *node_.lists;
  if (lists.drawViewVersion != lists.drawVersion) {
    std::vector<TSprite*> order;
    lists.AppendDrawOrder(order);
    lists.drawView.Clear();
    for (TSprite* s : order) lists.drawView.Add(s);
    lists.drawViewVersion = lists.drawVersion;
  }
  return &lists.drawView;
}

int32_t TSprite::Count() const {
  return node_.lists ? node_.lists->live : 0;
}

TSprite* TSprite::Items(int32_t index) const {
  if (!node_.lists || node_.lists->live == 0)
    throw ESpriteError(Format("Index of the list exceeds the range. (%d)", {index}));
  if (index < 0 || index >= node_.lists->live) RaiseListIndexError(index);
  return node_.lists->LiveChild(index);
}

void TSprite::Dead() {
  if (IsDead()) return;
  state_ |= kDeadBit;
  if (TSpriteEngine* engine = Engine()) engine->AddDead(this);
}

void TSprite::SetZ(int32_t z) {
  if (z == node_.z) return;
  if (node_.parent) node_.parent->node_.lists->RemoveDraw(this);
  node_.z = z;
  if (node_.parent) node_.parent->node_.lists->InsertDraw(this);
}

double TSprite::DeepWorldX() const {
  return node_.parent->WorldX() + X;
}
double TSprite::DeepWorldY() const {
  return node_.parent->WorldY() + Y;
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
// The virtual operations as the passes call them

[[gnu::always_inline]] inline TRect TSprite::BoundsOf(const TSprite& s) {
  switch (s.Kind()) {
    case TKind::Plain: {
      const TPoint p = s.TruncatedWorldPos();
      return WrapBounds(p.X, p.Y, s.Width, s.Height);
    }
    case TKind::Image:
      return static_cast<const TImageSprite&>(s).ImageBounds();
    case TKind::Background:
      return static_cast<const TBackgroundSprite&>(s).TBackgroundSprite::BoundsRect();
    default:
      return s.BoundsRect();
  }
}

[[gnu::always_inline]] inline void TSprite::AdvanceOf(TSprite& s, int32_t moveCount) {
  switch (s.Kind()) {
    case TKind::Plain:
    case TKind::Background:
      return;
    case TKind::Image:
      static_cast<TImageSprite&>(s).StepAnimation(moveCount);
      return;
    default:
      s.Advance(moveCount);
  }
}

[[gnu::always_inline]] inline void TSprite::RenderOf(TSprite& s, const TRect& bounds,
                                                     TSpriteEngine& engine) {
  switch (s.Kind()) {
    case TKind::Plain:
      return;
    case TKind::Image:
      static_cast<TImageSprite&>(s).RenderAt(bounds, engine.surface_);
      return;
    case TKind::Background:
      static_cast<TBackgroundSprite&>(s).TBackgroundSprite::Render();
      return;
    default: {
      // Its own drawing may touch the surface any way it likes: alone, in its place.
      TDrawAlone alone;
      s.Render();
    }
  }
}

// ---------------------------------------------------------------------------------------
// Passes
//
// Each pass handles a parent's children in the parent's own loop and descends only into
// children that have children: a leaf costs no call of its own. The count of a level is
// the size of its children vector when the walk of that level starts: children added
// meanwhile go to its end and are left out, as the rules say.

void TSprite::Move(int32_t moveCount) {
  if (!Movable) return;
  AdvanceOf(*this, moveCount);
  if (node_.lists) MoveChildren(moveCount);  // after Advance: the children it made take part
}

// The common child (an image, plain or map sprite without children) is handled in the
// loop; any other goes through MoveOne, which may add children anywhere, so the loop
// reads its list again only after that.
void TSprite::MoveChildren(int32_t moveCount) {
  TWalk walk(*this);
  const std::vector<TSprite*>& children = walk.Lists().children;
  const double ticks = moveCount;
  // Moves a child that needs no call (false: it needs MoveOne). The common one, a movable
  // image sprite without children, costs one test of its flags, which lie on the line of
  // the animation's fields, then one of its run; a looped one (the commonest) one load of
  // its flags, its run's wrap (rare) out of line.
  auto stepLeaf = [ticks](TSprite* child) {
    if (!child) return true;
#if defined(__x86_64__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
    static_assert(offsetof(TSprite, Movable) == kFlagsAt + kMovableAt &&
                  offsetof(TSprite, state_) == kFlagsAt + kStateAt &&
                  offsetof(TImageSprite, Tile) == kFlagsAt + kTileAt &&
                  offsetof(TImageSprite, AnimLooped) == kFlagsAt + kLoopedAt);
#pragma GCC diagnostic pop
    constexpr uint64_t kMask = FlagByte(kMovableAt, 0xFF) |
                               FlagByte(kStateAt, kKindBits | kListsBit) |
                               FlagByte(kLoopedAt, 0xFF);
    constexpr uint64_t kLoopedImage = FlagByte(kMovableAt, 1) |
                                      FlagByte(kStateAt, static_cast<uint8_t>(TKind::Image)) |
                                      FlagByte(kLoopedAt, 1);
    if (__builtin_expect((FlagBytes(child) & kMask) == kLoopedImage, 1)) {
      auto& image = *static_cast<TImageSprite*>(child);
      const double pos = image.AnimPos + ticks * image.AnimSpeed;
      image.AnimPos = pos;
      if (__builtin_expect(!((pos >= 0) & (pos < image.AnimCount)), 0))
        image.AnimPos = image.AnimCount <= 0 ? 0 : TImageSprite::WrapLooped(image.AnimCount, pos);
      return true;
    }
#endif
    const uint8_t state = child->state_;
    const unsigned key = (unsigned{child->Movable} << 8) | (state & (kKindBits | kListsBit));
    if (__builtin_expect(key == (1u << 8 | static_cast<unsigned>(TKind::Image)), 1)) {
      static_cast<TImageSprite*>(child)->StepAnimation(ticks);
      return true;
    }
    if (!child->Movable) return true;
    const auto kind = static_cast<TKind>(state & kKindBits);
    // Also the sprites of a kind not known yet go to MoveOne.
    return !child->node_.lists && (kind == TKind::Plain || kind == TKind::Background);
  };
  // Moves the children from `i` on until one needs MoveOne, and answers its index (or
  // `end`). A list long enough to fall out of the cache is prefetched ahead. Four children
  // a turn: the loop's own work is a fair share of a child's.
  auto stepLeaves = [&stepLeaf](TSprite* const* data, size_t i, size_t end, size_t size) {
    if (size >= kPrefetchFrom) {
#pragma GCC unroll 4
      for (const size_t stop = std::min(end, size - kPrefetchAhead); i < stop; ++i) {
        PrefetchForMove(data[i + kPrefetchAhead]);
        if (!stepLeaf(data[i])) return i;
      }
    }
#pragma GCC unroll 4
    for (; i < end; ++i)
      if (!stepLeaf(data[i])) return i;
    return end;
  };
  const size_t n = children.size();
  for (size_t i = 0, end = n; i < end; ++i) {
    i = stepLeaves(children.data(), i, end, children.size());
    if (i == end) break;
    MoveOne(*children[i], moveCount);
    end = std::min(n, children.size());  // less if the list shrank under a misbehaving pass
  }
}

void TSprite::MoveOne(TSprite& child, int32_t moveCount) {
  AdvanceOf(child, moveCount);  // finds the kind first if need be
  if (child.node_.lists) child.MoveChildren(moveCount);
}

void TSprite::Draw() {
  if (!Visible) return;
  TSpriteEngine* engine = Engine();
  DrawSelf(engine);
  if (node_.lists) DrawChildren(IsEngine() ? static_cast<TSpriteEngine*>(this) : engine);
}

inline void TSprite::DrawSelf(TSpriteEngine* engine) {
  if (!engine) return;
  const TRect bounds = BoundsOf(*this);
  if (OverlapRect(bounds, engine->surfaceRect_)) {
    RenderOf(*this, bounds, *engine);
    engine->drawCount_ = WrapAdd(engine->drawCount_, 1);
  }
}

void TSprite::DrawChild(TSprite& child, TSpriteEngine* engine) {
  if (!child.Visible) return;
  child.DrawSelf(engine);
  // An engine within the tree is the engine of its own subtree.
  if (child.node_.lists)
    child.DrawChildren(child.IsEngine() ? static_cast<TSpriteEngine*>(&child) : engine);
}

void TSprite::DrawChildren(TSpriteEngine* engine) {
  TWalk walk(*this);
  TChildLists& lists = walk.Lists();
  for (auto& [z, bucket] : lists.draw)
    if (TChildLists::WorthCompactingBeforeWalk(bucket.entries.size(), bucket.live))
      lists.CompactBucket(bucket);
  const int32_t count = lists.live;
  const uint64_t version = lists.drawVersion;
  // The parent's world position for the children's rectangles, taken again after any
  // call that could move it.
  double baseX = WorldX(), baseY = WorldY();
  int32_t index = 0;
  for (auto& [z, bucket] : lists.draw) {
    const std::vector<TSprite*>& entries = bucket.entries;
    for (size_t j = entries.size(); j-- > 0;) {
      TSprite* child = entries[j];
      if (!child) continue;
      // Draw order is not creation order: the sprites lie scattered in memory, so ask
      // for the ones a few steps ahead before they are needed.
      if (j >= kPrefetchAhead && entries[j - kPrefetchAhead])
        PrefetchSprite(entries[j - kPrefetchAhead]);
      ++index;
      if (!child->Visible) continue;
      // The common child, an image sprite without children, is drawn here: drawing a
      // pattern calls nothing that could change the tree.
      if (engine && !child->node_.lists && child->Kind() == TKind::Image) {
        static_cast<TImageSprite*>(child)->DrawLeafUnder(baseX, baseY, *engine);
        continue;
      }
      DrawChild(*child, engine);
      // Something it did changed this draw order: go on by position, as the rules walk it.
      if (lists.drawVersion != version) return DrawChildrenFrom(index, count, engine);
      baseX = WorldX();
      baseY = WorldY();
    }
  }
}

// The rest of a drawing walk over this sprite's draw order whose order changed under it:
// the entries at `index` .. `count` - 1 of the order as it is when each is reached.
void TSprite::DrawChildrenFrom(int32_t index, int32_t count, TSpriteEngine* engine) {
  TChildLists& lists = *node_.lists;
  std::vector<TSprite*> order;
  uint64_t version = lists.drawVersion + 1;
  for (; index < count; ++index) {
    if (lists.drawVersion != version) {
      order.clear();
      lists.AppendDrawOrder(order);
      version = lists.drawVersion;
    }
    if (static_cast<size_t>(index) >= order.size()) break;
    DrawChild(*order[static_cast<size_t>(index)], engine);
  }
}

int32_t TSprite::Collide() {
  TSpriteEngine* const found = Engine();
  if (!found || IsDead() || !Collidable) return 0;
  TSpriteEngine& engine = *found;
  engine.collisionCount_ = 0;
  engine.collisionDone_ = false;
  engine.collisionRect_ = BoundsOf(*this);
  engine.collisionSprite_ = this;
  if (engine.node_.lists) engine.CollideChildren(engine, this);
  return engine.collisionCount_;
}

// As in the movement pass, the common child (an image or plain sprite without children
// that misses the query's rectangle) is passed over in the loop; any other takes the full
// step in CollideOne, whose calls may change the lists.
void TSprite::CollideChildren(TSpriteEngine& engine, TSprite* origin) {
  TWalk walk(*this);
  const std::vector<TSprite*>& children = walk.Lists().children;
  const TRect query = engine.collisionRect_;  // taken once, at the start of the query
  // The parent's world position for the children's rectangles, taken again after any
  // call that could move it.
  double baseX = WorldX(), baseY = WorldY();
  // Whether a child can be passed over at once: a hole, a child that is not collidable
  // (skipped with everything below it), or the common one, a collidable image sprite
  // without children or Tile (its flags, kind and lists in one load) whose rectangle
  // surely misses. Anything else, the common child that may hit included, takes the exact
  // step below. The asking sprite may be passed over too: without children, it has
  // nothing to visit.
  const auto passOver = [](const TSprite* c, const TQueryMiss& misses) {
    if (!c) return true;
#if defined(__x86_64__)
    constexpr uint64_t kMask = FlagByte(kCollidableAt, 0xFF) |
                               FlagByte(kStateAt, kKindBits | kListsBit) | FlagByte(kTileAt, 0xFF);
    constexpr uint64_t kCommon =
        FlagByte(kCollidableAt, 1) | FlagByte(kStateAt, static_cast<uint8_t>(TKind::Image));
    const bool common = (FlagBytes(c) & kMask) == kCommon;
#else
    const bool common =
        c->Collidable &&
        (c->state_ & (kKindBits | kListsBit)) == static_cast<uint8_t>(TKind::Image) &&
        !static_cast<const TImageSprite*>(c)->Tile;
#endif
    if (common) return misses(*c);
    return !c->Collidable;
  };
  // Passes over children from `i` on while passOver holds and answers the index of the
  // first it does not (or `end`); the first `ahead` are asked for kPrefetchAhead ahead.
  const auto passOverFrom = [&](size_t i, size_t end, size_t ahead) {
    const TQueryMiss misses(query, baseX, baseY);
    TSprite* const* data = children.data();
    if (ahead > kPrefetchAhead) {
      for (const size_t stop = std::min(end, ahead - kPrefetchAhead); i < stop; ++i) {
        PrefetchSprite(data[i + kPrefetchAhead]);
        if (!passOver(data[i], misses)) return i;
      }
    }
    for (; i < end; ++i)
      if (!passOver(data[i], misses)) return i;
    return end;
  };
  const size_t n = children.size();
  for (size_t i = 0, end = n; i < end; ++i) {
    i = passOverFrom(i, end, PrefetchLimit(children.size()));
    if (i == end) break;
    TSprite* child = children[i];
    if (!child || !child->Collidable) continue;  // skipped with everything below it
    if (!child->node_.lists && child != origin) {
      const auto kind = static_cast<TKind>(child->state_ & kKindBits);
      if (kind == TKind::Image &&
          !OverlapRect(static_cast<const TImageSprite*>(child)->ImageBoundsUnder(baseX, baseY),
                       query))
        continue;
      if (kind == TKind::Plain) {
        const int32_t l = Trunc32(baseX + child->X), t = Trunc32(baseY + child->Y);
        if (!OverlapRect(WrapBounds(l, t, child->Width, child->Height), query)) continue;
      }
    }
    CollideOne(engine, origin, *child);
    end = std::min(n, children.size());  // less if the list shrank under a misbehaving hook
    baseX = WorldX();
    baseY = WorldY();
  }
}

void TSprite::CollideOne(TSpriteEngine& engine, TSprite* origin, TSprite& child) {
  if (&child != origin && OverlapRect(BoundsOf(child), engine.collisionRect_) &&
      origin->CanCollideWith(&child) && child.CanCollideWith(origin)) {
    engine.collisionCount_ = WrapAdd(engine.collisionCount_, 1);
    origin->Collided(&child, engine.collisionDone_);
    if (!origin->Collidable || origin->IsDead()) engine.collisionDone_ = true;
  }
  if (!engine.collisionDone_ && child.node_.lists) child.CollideChildren(engine, origin);
}

TSprite* TSprite::SpriteAt(int32_t x, int32_t y) const {
  TSprite* result = nullptr;
  const double px = x - X, py = y - Y;
  if (node_.lists)
    for (const TSprite* child : node_.lists->children)
      if (child) child->Probe(px, py, result);
  return result;
}

// Calls nothing that could change the tree, so it walks the lists without a guard.
void TSprite::Probe(double px, double py, TSprite*& result) const {
  if (Visible) {
    TRect r = WrapBounds(Round32Wrap(X), Round32Wrap(Y), Width, Height);
    TPoint p{Round32Wrap(px), Round32Wrap(py)};
    if (PointInRect(p, r) && (!result || result->node_.z < node_.z))
      result = const_cast<TSprite*>(this);
  }
  if (node_.lists)
    for (const TSprite* child : node_.lists->children)
      if (child) child->Probe(px - X, py - Y, result);
}

}  // namespace vd
