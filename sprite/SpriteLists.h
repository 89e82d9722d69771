// The lists a parent keeps of its children, made for passes that walk them every frame
// and for trees of 100,000 sprites that are built and freed in bulk.
//
// - Creation order: a vector in which a child that leaves makes a hole (none) until the
//   vector is compacted. Removal is one store, and a pass walking the vector keeps its
//   place; compaction waits until no pass walks the list.
// - Draw order: ascending Z and, among equal Z, the sprite sorted in last first. That order
//   depends only on each sprite's Z and on when it was last sorted in, so it is kept as one
//   bucket per Z value (a map: any spread of Z costs a logarithmic lookup), each bucket in
//   the order its sprites came in, with holes, and walked from its newest entry back.
//
// Each sprite knows its place in both (node_.childSlot, node_.drawSlot); compaction rewrites them.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "valdrune/object/Classes.h"
#include "valdrune/sprite/DXSprite.h"

namespace vd {

struct TSprite::TChildLists {
  struct TBucket {
    std::vector<TSprite*> entries;  // in the order they came in; holes where they left
    int32_t live = 0;
  };

  std::vector<TSprite*> children;  // creation order, with holes
  int32_t live = 0;
  size_t lead = 0;  // children[0..lead) are all holes: freeing the first child is O(1)
  std::map<int32_t, TBucket> draw;
  uint64_t childVersion = 0;  // changes whenever the children do
  // Changes whenever the draw order does; starts where no lists made before started, so
  // that lists made where freed ones lay are never taken for them by what keeps an order.
  uint64_t drawVersion = NewDrawEpoch();
  int32_t walkers = 0;  // passes walking the children now

  mutable TList<TSprite*> childView, drawView;
  mutable uint64_t childViewVersion = ~uint64_t{0}, drawViewVersion = ~uint64_t{0};

  static uint64_t NewDrawEpoch() {
    static std::atomic<uint64_t> epoch{0};
    return epoch.fetch_add(1, std::memory_order_relaxed) << 32;
  }

  // Gives `owner` its lists, or takes them away; kListsBit follows.
  static void Make(TSprite& owner) {
    owner.node_.lists = std::make_unique<TChildLists>();
    owner.state_ |= kListsBit;
    ShapeChanged(owner);
  }
  // `shapeChanged` false: the owner is being destroyed (its leaving has been noted).
  static void Drop(TSprite& owner, bool shapeChanged = true) {
    owner.node_.lists.reset();
    owner.state_ &= static_cast<uint8_t>(~kListsBit);
    if (shapeChanged) ShapeChanged(owner);
  }
  // A sprite became a parent or a leaf: what its engine keeps of the tree's shape is stale.
  static void ShapeChanged(TSprite& owner) {
    TSpriteEngine* engine = owner.IsEngine() ? static_cast<TSpriteEngine*>(&owner) : owner.Engine();
    if (engine) ++engine->shapeVersion_;
  }

  // A list whose holes outnumber its entries is compacted when it loses one more; a walk
  // compacts a list that is more than an eighth holes before it starts.
  static bool TooHoley(size_t size, int32_t live) {
    return size - static_cast<size_t>(live) > static_cast<size_t>(live) && size > 16;
  }
  static bool WorthCompactingBeforeWalk(size_t size, int32_t live) {
    return (size - static_cast<size_t>(live)) * 8 > size;
  }

  void AppendChild(TSprite* s) {
    s->node_.childSlot = static_cast<uint32_t>(children.size());
    children.push_back(s);
    ++live;
    ++childVersion;
  }

  void RemoveChildEntry(TSprite* s) {
    children[s->node_.childSlot] = nullptr;
    --live;
    ++childVersion;
    while (lead < children.size() && !children[lead]) ++lead;
    if (walkers > 0) return;  // the walk's places must stay put
    while (!children.empty() && !children.back()) children.pop_back();
    lead = std::min(lead, children.size());
    if (TooHoley(children.size(), live)) CompactChildren();
  }

  // Closes the holes of `list`, keeping its order, and gives each sprite its new place in
  // its node's member `Slot` (childSlot, drawSlot, deadSlot).
  template <uint32_t TSprite::TNode::*Slot>
  static void Compact(std::vector<TSprite*>& list) {
    uint32_t j = 0;
    for (TSprite* s : list)
      if (s) {
        s->node_.*Slot = j;
        list[j++] = s;
      }
    list.resize(j);
  }

  void CompactChildren() {
    Compact<&TSprite::TNode::childSlot>(children);
    lead = 0;
  }

  void InsertDraw(TSprite* s) {
    TBucket& b = draw[s->node_.z];
    s->node_.drawSlot = static_cast<uint32_t>(b.entries.size());
    b.entries.push_back(s);
    ++b.live;
    ++drawVersion;
  }

  // `s` was sorted in under its current Z. A drawing pass that is walking the buckets
  // notices the change of version and stops using them.
  void RemoveDraw(TSprite* s) {
    auto it = draw.find(s->node_.z);
    TBucket& b = it->second;
    b.entries[s->node_.drawSlot] = nullptr;
    --b.live;
    ++drawVersion;
    if (b.live == 0) {
      draw.erase(it);
      return;
    }
    while (!b.entries.back()) b.entries.pop_back();
    if (TooHoley(b.entries.size(), b.live)) CompactBucket(b);
  }

  // Keeps the order; a pass walking the bucket is told through the version all the same.
  void CompactBucket(TBucket& b) {
    ++drawVersion;
    Compact<&TSprite::TNode::drawSlot>(b.entries);
  }

  // The draw order as one list.
  void AppendDrawOrder(std::vector<TSprite*>& out) const {
    for (const auto& [z, b] : draw)
      for (size_t j = b.entries.size(); j-- > 0;)
        if (b.entries[j]) out.push_back(b.entries[j]);
  }

  // The child at `index` among the live ones.
  TSprite* LiveChild(int32_t index) {
    // Holes only before the first live child (children freed from the front): no search.
    if (children.size() - lead == static_cast<size_t>(live))
      return children[lead + static_cast<size_t>(index)];
    if (walkers == 0) {
      CompactChildren();
      return children[static_cast<size_t>(index)];
    }
    for (TSprite* s : children)
      if (s && index-- == 0) return s;
    return nullptr;
  }
};

// Marks a parent's lists as walked for as long as it lives. At the end of the last walk
// the lists catch up on what the walk held back: freed when the children are all gone,
// compacted when they are too full of holes.
class TSprite::TWalk {
 public:
  explicit TWalk(TSprite& owner) : owner_(owner), lists_(*owner.node_.lists) {
    if (lists_.walkers++ == 0 &&
        TChildLists::WorthCompactingBeforeWalk(lists_.children.size(), lists_.live))
      lists_.CompactChildren();
  }
  ~TWalk() {
    if (--lists_.walkers > 0) return;
    if (lists_.live == 0) {
      TChildLists::Drop(owner_);
      return;
    }
    while (!lists_.children.back()) lists_.children.pop_back();
    if (TChildLists::TooHoley(lists_.children.size(), lists_.live)) lists_.CompactChildren();
  }
  TWalk(const TWalk&) = delete;
  TWalk& operator=(const TWalk&) = delete;

  TChildLists& Lists() const { return lists_; }

 private:
  TSprite& owner_;
  TChildLists& lists_;
};

}  // namespace vd
