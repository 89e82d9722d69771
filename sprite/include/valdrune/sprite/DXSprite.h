// DXSprite: the sprite engine.
//
// Everything that moves or is drawn is a sprite, and sprites form a tree rooted in an
// engine sprite (TSpriteEngine), which holds the drawing surface, the counters, the list
// of sprites waiting to be freed and the state of a running collision query. The tree has
// three recursive passes (movement, drawing in Z order, collision) and a hit test.
//
// - TSprite: the base of all sprites; children are owned by their parent.
// - TSpriteEngine: the root.
// - TImageSprite: shows and animates patterns of an image list item.
// - TBackgroundSprite: a map of cells, optionally repeating without end, that can block.
// - TCustomDXSpriteEngine / TDXSpriteEngine: the component that owns an engine and gives
//   it the surface of the display it is bound to.
//
// All of it runs on one thread, except that the engine's drawing pass may copy its
// patterns on several (see TSpriteEngine::SetThreads). The engine's integer arithmetic
// (positions, sizes, counters) wraps around 32 bits. Errors: ESpriteError and the list's
// EListError.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "valdrune/core/SysUtils.h"
#include "valdrune/core/Types.h"
#include "valdrune/dx/DXDrawNotify.h"
#include "valdrune/graphics/BlitBlend.h"
#include "valdrune/object/Classes.h"

namespace vd {

class TDirectDrawSurface;
class TPictureCollectionItem;
class TCustomDXDraw;
class TSpriteEngine;
namespace sprite_detail {
class TBandDrawer;
}

// ---------------------------------------------------------------------------------------
// Helpers

// The remainder of a by b (truncating division: the sign of a), plus b when that is
// negative; for a positive b the result lies in 0 .. b - 1. A b of 0 gives a unchanged.
int32_t ModInt(int32_t a, int32_t b);
// If i is 0, d; otherwise d - i * Trunc(d / i) (quotient and product in 64-bit integers),
// plus i when that is negative. ERangeError when d / i does not fit 64 bits.
double ModFloat(int32_t i, double d);
// True when the rectangles share at least one pixel's worth of area: rectangles that only
// touch do not overlap; an empty rectangle strictly inside the other one does.
inline bool OverlapRect(const TRect& a, const TRect& b) {
  // All four comparisons, joined without branches: the passes ask this of every sprite,
  // and whether each single comparison holds is as good as random.
  return (a.Left < b.Right) & (a.Right > b.Left) & (a.Top < b.Bottom) & (a.Bottom > b.Top);
}
// True when p lies in r, all four edges included (the right and bottom ones too).
bool PointInRect(const TPoint& p, const TRect& r);

// ---------------------------------------------------------------------------------------
// TSprite

// A node of the sprite tree.
//
// Ownership: a sprite created with a parent is owned by that parent, which destroys it
// (and its subtree) when it is destroyed or cleared. Create such sprites with `new`, e.g.
// `new TImageSprite(engine)`; the parent holds the only owning reference. A sprite created
// without a parent belongs to its creator.
//
// Engine: a sprite's engine is its parent when the parent is an engine, otherwise its
// parent's engine. A sprite under a parent that has no engine (a free-standing sprite
// that is not an engine) has no engine either: no engine counts it in AllCount, it is never
// rendered, Collide on it answers 0, and Dead only marks it (there is no list to join);
// it is destroyed with its parent.
//
// Positions are pixels relative to the parent; bounding rectangles truncate toward zero.
// A sprite must not be destroyed while a pass or query walks its parent's lists: mark it
// with Dead and free it with the engine's RemoveDead between passes.
//
// Cost: adding, removing and re-sorting a child take amortised constant time (a map
// lookup by Z for the draw order), so trees of 100,000 sprites build and shrink in time
// proportional to their size. The passes call Advance, BoundsRect and Render directly,
// without a virtual call, for sprites whose class is TSprite, TImageSprite or
// TBackgroundSprite itself; for every other class they call the virtual operations.
class TSprite {
 public:
  // Creates the sprite under `parent` (may be none), which then owns it.
  explicit TSprite(TSprite* parent);
  // Destroys the children (last created first), leaves the parent and the engine's
  // DeadList.
  virtual ~TSprite();
  TSprite(const TSprite&) = delete;
  TSprite& operator=(const TSprite&) = delete;

  // Told that this sprite, which started a collision query, hit `other`; may set `done`
  // to stop the query from descending further. Default: nothing.
  virtual void Collided(TSprite* other, bool& done);
  // Draws the sprite itself on the engine's surface. Default: nothing.
  virtual void Render();
  // Per-tick behaviour; `moveCount` is a number of ticks. Default: nothing.
  virtual void Advance(int32_t moveCount);
  // The sprite's rectangle on the surface. Default: at Trunc(WorldX), Trunc(WorldY),
  // Width by Height.
  virtual TRect BoundsRect() const;
  // Per-pair test, asked after the bounding rectangles overlap. Default: true.
  virtual bool CanCollideWith(TSprite* other);

  // The engine the sprite belongs to (not owned), or nullptr (see above): the parent if it
  // is an engine, else the parent's engine.
  TSpriteEngine* Engine() const;
  // The owning parent, or nullptr.
  TSprite* Parent() const { return node_.parent; }

  // Direct children in creation order; none when there are no children. A copy for
  // inspection, valid until the children change.
  const TList<TSprite*>* Children() const;
  // The same children in ascending Z, among equal Z the one sorted in last first; none
  // exactly when Children is. A copy for inspection, valid until the order changes.
  const TList<TSprite*>* DrawList() const;

  // Number of direct children (0 when there are none).
  int32_t Count() const;
  // The child at `index` (0-based, creation order). Raises ESpriteError "Index of the
  // list exceeds the range. (%d)" when there are no children at all, EListError "List
  // index out of bounds (%d)" when the index is outside 0 .. Count - 1.
  TSprite* Items(int32_t index) const;
  // Destroys every child, last created first.
  void Clear();

  // Marks the sprite for removal: sets IsDead and puts it, once, on its engine's DeadList.
  // It stays in the tree (drawn, moved, found by queries) until the engine's RemoveDead.
  void Dead();
  // Whether Dead was called.
  bool IsDead() const { return (state_ & kDeadBit) != 0; }

  // The drawing order among siblings: lower Z draws first (0 at creation).
  int32_t Z() const { return node_.z; }
  // Re-sorts the sprite among its siblings: it lands before those whose Z now equals its
  // own. Children order is unchanged. Nothing happens when `z` equals the current Z.
  void SetZ(int32_t z);

  // The position on the surface: the sum of X (Y) over this sprite and its ancestors,
  // added from the root down.
  double WorldX() const {
    if (!node_.parent) return X;
    if (!node_.parent->node_.parent) return node_.parent->X + X;  // the usual depth, no call
    return DeepWorldX();
  }
  double WorldY() const {
    if (!node_.parent) return Y;
    if (!node_.parent->node_.parent) return node_.parent->Y + Y;
    return DeepWorldY();
  }

  // Movement pass over the subtree: nothing when not Movable; otherwise Advance, then
  // each child (the children that Advance created take part).
  void Move(int32_t moveCount);
  // Drawing pass over the subtree: nothing when not Visible; otherwise Render when the
  // bounding rectangle overlaps the engine's SurfaceRect (counted in DrawCount), then
  // the children in ascending Z, drawn even when this sprite was culled.
  void Draw();
  // Collision query: the number of collidable sprites of the engine hit by this one;
  // each hit is reported to Collided. 0 without an engine, when dead or not Collidable.
  // One query per engine at a time: Collided must not start another one.
  int32_t Collide();
  // The topmost visible descendant (highest Z; among equal Z the first reached, parent
  // before child) whose rectangle at Round(X), Round(Y) of Width by Height holds the point
  // (edges included); none when there is none. (x, y) is in the parent's space.
  TSprite* SpriteAt(int32_t x, int32_t y) const;

  // The position in pixels relative to the parent.
  //
  // Layout (x86-64): the vtable at 0, X and Y at 8 and 16, what ties the sprite into the
  // tree (node_) at 24 to 55, Width and Height at 56 and 60, the flags Collidable, Movable
  // and Visible at 64 to 66 beside the private state at 67: 72 bytes, whose last four an
  // image sprite fills with its own flags (104 bytes in all). A pass over a large tree is
  // bound by the memory it reads, so the sprite is kept this small and the fields a pass
  // reads together sit together: the drawing and collision passes' position and size on
  // the first line, the movement pass's flags and the state on the line of the image
  // sprite's animation.
  double X = 0;
  double Y = 0;

 private:
  struct TChildLists;
  // Which of the engine's own classes the sprite is, found on the first pass that needs
  // it (the dynamic type is complete only once construction is over).
  enum class TKind : uint8_t { Unknown, Plain, Image, Background, Other };
  static constexpr uint8_t kKindBits = 7, kDeadBit = 8, kEngineBit = 16, kListsBit = 32;
  // An image sprite's TBlendMode::Add, kept here so that the image sprite stays as small.
  static constexpr uint8_t kAddBit = 64;

  // The sprite's place in the tree: its parent, its children's lists, its Z and its places
  // in the parent's children, in the parent's draw bucket for Z and in the engine's
  // DeadList (each removal is then one store). 32 bytes.
  struct TNode {
    TSprite* parent = nullptr;
    std::unique_ptr<TChildLists> lists;  // present while there are children (or a pass walks)
    int32_t z = 0;
    uint32_t childSlot = 0;
    uint32_t drawSlot = 0;
    uint32_t deadSlot = 0;
  } node_;

 public:
  // The size in pixels (set from the image by the image and background sprites).
  int32_t Width = 0;
  int32_t Height = 0;
  // Whether collision queries find it, the movement pass runs its subtree, the drawing
  // pass draws its subtree.
  bool Collidable = true;
  bool Movable = true;
  bool Visible = true;

 private:
  // The kind (kKindBits), IsDead, whether the sprite is an engine, and whether node_.lists
  // is present (kListsBit: the movement pass tests it with Movable, on the cache line of
  // the fields it updates, and leaves the lists unread).
  mutable uint8_t state_ = 0;

  friend class TSpriteEngine;
  friend class TImageSprite;
  friend class TBackgroundSprite;
  class TWalk;

  void AddChild(TSprite* child);
  void RemoveChild(TSprite* child);
  // WorldX and WorldY below the engine's children.
  double DeepWorldX() const;
  double DeepWorldY() const;
  // Trunc(WorldX), Trunc(WorldY): the top-left corner of a bounding rectangle. Defined
  // inline in the library's own sources, for the sprite kinds of this library.
  TPoint TruncatedWorldPos() const;
  TKind Kind() const {
    if ((state_ & kKindBits) == 0) ResolveKind();
    return static_cast<TKind>(state_ & kKindBits);
  }
  bool IsEngine() const { return (state_ & kEngineBit) != 0; }
  void ResolveKind() const;
  // The virtual operations as the passes call them: directly for the engine's own classes.
  static TRect BoundsOf(const TSprite& s);
  static void AdvanceOf(TSprite& s, int32_t moveCount);
  static void RenderOf(TSprite& s, const TRect& bounds, TSpriteEngine& engine);
  void MoveChildren(int32_t moveCount);
  void MoveOne(TSprite& child, int32_t moveCount);
  // The drawing pass below the top: `engine` is the engine of the sprites drawn, passed
  // down since a sprite finds its own only through its parents.
  void DrawSelf(TSpriteEngine* engine);
  void DrawChild(TSprite& child, TSpriteEngine* engine);
  void DrawChildren(TSpriteEngine* engine);
  void DrawChildrenFrom(int32_t index, int32_t count, TSpriteEngine* engine);
  void CollideChildren(TSpriteEngine& engine, TSprite* origin);
  void CollideOne(TSpriteEngine& engine, TSprite* origin, TSprite& child);
  void Probe(double px, double py, TSprite*& result) const;
};

// ---------------------------------------------------------------------------------------
// TSpriteEngine

// The root of a sprite tree. Its X and Y offset the whole world on the surface (scrolling);
// its Width and Height are the surface's size.
class TSpriteEngine : public TSprite {
 public:
  // Normally created without a parent.
  explicit TSpriteEngine(TSprite* parent);
  // Destroys every sprite first, the DeadList last.
  ~TSpriteEngine() override;

  // Resets DrawCount, then the drawing pass over the tree.
  void Draw();

  // The threads the drawing pass copies patterns on. With more than one, the pass walks
  // the tree as on one thread (the same order, culling, DrawCount and calls) but writes
  // down the copies of the image and background sprites; the surface is then cut into as
  // many horizontal bands, each drawn by one thread (made once, parked between frames)
  // with every copy that reaches it, in order, so the pixels are those of one thread. A
  // sprite of another class is rendered by its own Render on the calling thread, in its
  // place, after the copies before it. 0 (at first) takes the default: VALDRUNE_THREADS
  // when it holds a number from 1 to 64, else the hardware's threads up to 4, used only
  // while the tree holds kThreadedFrom sprites or more (below, waking the threads costs
  // more than they save); a count set here is always used. 1 draws as each Render comes.
  // The browser build always uses 1. Values above 64 count as 64.
  int32_t Threads() const;
  void SetThreads(int32_t threads);
  static constexpr int32_t kThreadedFrom = 16384;
  // Whether the pass may skip hidden copies (on at first, unless VALDRUNE_HIDDEN_SKIP is
  // 0). When every child of the engine is an image sprite without children and a frame's
  // visible copies are all opaque (alpha 255, TBlendMode::Blend, a picture without alpha,
  // keyed or not) and the pixels they write add up to at least twelve times the surface's,
  // the frame is drawn from the topmost copy down, each copy writing only the pixels no
  // copy above it wrote, and a copy whose pixels are all written already is left out. The
  // pixels, DrawCount and the culling are those of the plain pass; only the work differs.
  bool HiddenSkip() const { return hiddenSkip_; }
  void SetHiddenSkip(bool on) { hiddenSkip_ = on; }
  // Whether the last drawing pass drew that way.
  bool DrewFromTop() const { return drewFromTop_; }
  // Destroys every sprite on the DeadList (with its subtree), the last entry first.
  void RemoveDead();
  // The surface sprites draw on (not owned). With a surface, SurfaceRect becomes
  // (0, 0, its width, its height) and Width and Height follow; with none, SurfaceRect,
  // Width and Height keep their values.
  void SetSurface(TDirectDrawSurface* surface);
  TDirectDrawSurface* Surface() const { return surface_; }
  // The rectangle the drawing pass culls against: the surface's bounds.
  const TRect& SurfaceRect() const { return surfaceRect_; }

  // Sprites that exist below the engine, at any depth.
  int32_t AllCount() const { return allCount_; }
  // Sprites rendered by the last drawing pass.
  int32_t DrawCount() const { return drawCount_; }
  // Sprites marked dead, waiting for RemoveDead, in the order they were marked (not
  // owning). A copy for inspection, valid until the list changes.
  const TList<TSprite*>& DeadList() const;

  // State of the running (or last) collision query.
  // Hits counted, whether a Collided hook set done, the asking sprite's rectangle, the
  // asking sprite.
  int32_t CollisionCount() const { return collisionCount_; }
  bool CollisionDone() const { return collisionDone_; }
  const TRect& CollisionRect() const { return collisionRect_; }
  TSprite* CollisionSprite() const { return collisionSprite_; }

 private:
  friend class TSprite;
  friend class TImageSprite;

  // The one-thread pass over the engine's children from the flat form (false: the engine
  // has a parent or no children; nothing drawn).
  bool DrawOrdered();
  // The engine's children in drawing order, made again when that order changes.
  const std::vector<TSprite*>& DrawOrder();
  // The pass over a tree of image sprites without children, from the flat form, on the
  // threads of `drawer` (false: the tree is not of that shape, or a position is out of
  // range; nothing drawn).
  bool DrawFlat(sprite_detail::TBandDrawer& drawer);
  // Whether a pass on one thread should try the flat form, where the skip may pay:
  // from what the frame before drew.
  bool SkipMayPay(int32_t lastDrawCount) const;
  // Its two tasks, run on every thread: culling chunks of the order, drawing bands.
  static void CullFlat(void* context, int32_t thread);
  static void DrawFlatBands(void* context, int32_t thread);
  // A band of that task drawn from the top down, each copy where none above it drew.
  static void DrawFlatBandFromTop(void* context, int32_t band, const TRect& clip);
  void AddDead(TSprite* s);
  void RemoveDeadEntry(TSprite* s);

  int32_t allCount_ = 0;
  int32_t collisionCount_ = 0;
  bool collisionDone_ = false;
  TRect collisionRect_;
  TSprite* collisionSprite_ = nullptr;
  // Marked sprites in marking order; a sprite that leaves before RemoveDead leaves a hole
  // (none) until the list is compacted.
  std::vector<TSprite*> dead_;
  int32_t deadLive_ = 0;
  uint64_t deadVersion_ = 0;
  mutable TList<TSprite*> deadView_;
  mutable uint64_t deadViewVersion_ = ~uint64_t{0};
  int32_t drawCount_ = 0;
  TDirectDrawSurface* surface_ = nullptr;
  TRect surfaceRect_;
  int32_t threads_ = 0;
  std::unique_ptr<sprite_detail::TBandDrawer> drawer_;  // made by the first threaded pass
  // The flat form's state for passes on one thread (no threads of its own).
  std::unique_ptr<sprite_detail::TBandDrawer> soloDrawer_;
  bool hiddenSkip_;
  bool drewFromTop_ = false;
  // What the copies of the last frame drawn from the flat form reached per sprite drawn
  // (pixels), or below 0 when none was: the one-thread pass's guess for the next frame.
  double reachPerSprite_ = -1;
  // Changes when a sprite below gains or loses children or an image sprite its image: the
  // flat form is made again.
  uint64_t shapeVersion_ = 0;
  // The flat form: the children in drawing order, for the lists and draw version named.
  std::vector<TSprite*> drawOrder_;
  const void* drawOrderLists_ = nullptr;
  uint64_t drawOrderVersion_ = ~uint64_t{0};
  bool drawingOrdered_ = false;  // a one-thread pass over drawOrder_ runs
};

// ---------------------------------------------------------------------------------------
// TImageSprite

// A sprite that shows one pattern of an image list item and animates through a run of
// patterns: it draws pattern Trunc(AnimPos) + AnimStart.
class TImageSprite : public TSprite {
 public:
  // Under `parent` (which owns it): no image, no animation.
  explicit TImageSprite(TSprite* parent);

  // Draws pattern DrawPatternIndex at DrawRect's top-left corner (nothing without an
  // image or a surface). One image is drawn, also with Tile.
  void Render() override;
  // Moves AnimPos by moveCount * AnimSpeed: looped runs wrap into 0 up to just below
  // AnimCount (a wrapped position that rounds up to AnimCount itself is 0, the same place
  // of the run), others stop on their first or last pattern (and AnimSpeed becomes 0).
  void Advance(int32_t moveCount) override;
  // At Trunc(WorldX), Trunc(WorldY), Width by Height; with Tile the position wraps so that
  // -Width < Left <= SurfaceRect.Right (likewise vertically). An axis whose wrap length
  // (surface size plus sprite size) is 0 or less does not wrap.
  TRect BoundsRect() const override;
  // True unless PixelCheck is set and `other` is an image sprite, then whether the two
  // drawn frames share an opaque pixel (PixelOverlap).
  bool CanCollideWith(TSprite* other) override;

  // The image item whose patterns are drawn (not owned; none allowed). Assigning it sets
  // Width and Height to the item's (0 for none); the animation fields stay.
  TPictureCollectionItem* Image() const { return image_; }
  void SetImage(TPictureCollectionItem* image);

  // The constant alpha the sprite is drawn with: 0 invisible to 255 as its picture is
  // (255 at first). Below 255 the pattern is mixed in (DrawAlpha); at 255 with
  // TBlendMode::Blend it is drawn with Draw, a picture without alpha as a keyed copy.
  uint8_t Alpha() const { return alpha_; }
  void SetAlpha(uint8_t alpha) { alpha_ = alpha; }
  // How the pattern mixes into the surface: source over or additive (Blend at first).
  TBlendMode BlendMode() const { return (state_ & kAddBit) ? TBlendMode::Add : TBlendMode::Blend; }
  void SetBlendMode(TBlendMode mode) {
    state_ = static_cast<uint8_t>(mode == TBlendMode::Add ? state_ | kAddBit : state_ & ~kAddBit);
  }

  // The pattern drawn now: Trunc(AnimPos) + AnimStart.
  int32_t DrawPatternIndex() const;
  // BoundsRect with the image centred in the sprite's box: shifted by (Width - image
  // width) div 2 and (Height - image height) div 2. Without an image, BoundsRect.
  TRect DrawRect() const;

  // Laid out to fill the base's tail first.
  // Repeat the bounding rectangle across the surface (see BoundsRect).
  bool Tile = false;
  // The animation: AnimCount patterns from AnimStart, the position AnimPos within them
  // (in patterns), advanced by AnimSpeed patterns per tick, wrapping when AnimLooped.
  bool AnimLooped = false;
  // Collide on opaque pixels with other image sprites, not on rectangles. A pixel of a
  // picture with per-pixel alpha counts as opaque when its alpha is at least 128 (one
  // half); the sprite's own Alpha and BlendMode play no part.
  bool PixelCheck = false;

 private:
  uint8_t alpha_ = 255;  // in the last byte before AnimCount's alignment

 public:
  // The animation's run and position (see AnimLooped).
  int32_t AnimCount = 0;
  int32_t AnimStart = 0;
  double AnimPos = 0;
  double AnimSpeed = 0;

 private:
  friend class TSprite;  // its passes use the inline forms below
  friend class TSpriteEngine;

  TRect TiledBounds(int32_t left, int32_t top) const;
  // BoundsRect, Advance and Render as inline code for the passes; RenderAt takes the
  // bounding rectangle the drawing pass has already computed and the engine's surface.
  TRect ImageBounds() const;
  TRect ImageBoundsUnder(double parentX, double parentY) const;
  void StepAnimation(double ticks);
  void RenderAt(const TRect& bounds, TDirectDrawSurface* surface);
  // The drawing pass's whole step for it without children: cull, render, count.
  void DrawLeafUnder(double parentX, double parentY, TSpriteEngine& engine);
  // A looped position outside 0 .. AnimCount brought back into it.
  static double WrapLooped(int32_t count, double pos);

  TPictureCollectionItem* image_ = nullptr;
};

// Whether two frames share a pair of opaque pixels. A frame is a surface (may be none), a
// source rectangle in it and its position on the drawing surface. False when the frames'
// rectangles do not overlap; true when either has no surface; otherwise the common area is
// compared pixel by pixel, raw values against each surface's colour key, at 8, 16, 24 and
// 32 bits; on an ARGB8888 surface (a picture with per-pixel alpha) a pixel counts as opaque
// when its alpha is at least 128 (one half), and such a surface is compared with one of any
// depth. A surface that cannot be locked (or a region outside it) answers false, other
// surfaces of different depths true, other depths false. Whatever is locked is unlocked
// again.
bool PixelOverlap(TDirectDrawSurface* s1, const TRect& r1, int32_t x1, int32_t y1,
                  TDirectDrawSurface* s2, const TRect& r2, int32_t x2, int32_t y2);

// ---------------------------------------------------------------------------------------
// TBackgroundSprite

// A rectangular map of cells, each showing one pattern of an image item, that can block
// in the cells its collision map marks. With Tile the map repeats without end. The cell
// size is the size of the image's pattern 0. Collidable is false after construction.
class TBackgroundSprite : public TSprite {
 public:
  // Under `parent` (which owns it): no image, a map of 0 by 0 cells, not Collidable.
  explicit TBackgroundSprite(TSprite* parent);
  // Frees the map's tables.
  ~TBackgroundSprite() override;

  // Draws the cells that fall on the surface; with Tile, every screen cell from -1 to
  // Cols and -1 to Rows. Nothing without an image, a surface, cells, or a pattern 0 of
  // some size.
  void Render() override;
  // With Tile the engine's SurfaceRect; otherwise, with an image, the map's extent at
  // Trunc(WorldX), Trunc(WorldY); without an image (0, 0, 0, 0).
  TRect BoundsRect() const override;
  // Whether a blocking cell under the common part of both bounding rectangles overlaps
  // other's bounding rectangle; with Tile the collision map repeats with the map, without
  // it the places past the map's edges never block. True without an image, cells, or a
  // pattern 0 of some size (the bounding test alone decides then).
  bool CanCollideWith(TSprite* other) override;

  // Sets the map size (0 by 0 when either is 0 or less) and resets every cell to chip 0,
  // blocking. Nothing happens when the size is the current one. Raises EOutOfMemory
  // "Out of memory" when the tables cannot be had or would hold more than kMaxMapCells
  // cells; the map is then unchanged.
  void SetMapSize(int32_t width, int32_t height);
  static constexpr uint64_t kMaxMapCells = uint64_t{1} << 28;
  // The map's size in cells.
  int32_t MapWidth() const { return mapWidth_; }
  int32_t MapHeight() const { return mapHeight_; }

  // The pattern index of cell (x, y) (negative: empty); -1 outside the map.
  int32_t Chips(int32_t x, int32_t y) const;
  // Whether cell (x, y) blocks; false outside the map.
  bool CollisionMap(int32_t x, int32_t y) const;
  // Write one cell; ignored outside the map.
  void SetChip(int32_t x, int32_t y, int32_t chip);
  void SetCollisionMap(int32_t x, int32_t y, bool blocks);

  // The image item (not owned; none allowed). Assigning it sets Width to its width times
  // MapWidth and Height to its height times MapHeight, from the map size at that moment
  // (0 for none).
  TPictureCollectionItem* Image() const { return image_; }
  void SetImage(TPictureCollectionItem* image);

  // Repeat the map without end in both directions.
  bool Tile = false;

 private:
  bool InMap(int32_t x, int32_t y) const {
    return x >= 0 && x < mapWidth_ && y >= 0 && y < mapHeight_;
  }
  size_t CellIndex(int32_t x, int32_t y) const {
    return static_cast<size_t>(x) + static_cast<size_t>(y) * static_cast<size_t>(mapWidth_);
  }

  TPictureCollectionItem* image_ = nullptr;
  std::vector<uint8_t> collisionMap_;  // one byte per cell, row by row
  std::vector<int32_t> chips_;         // row by row
  int32_t mapWidth_ = 0;
  int32_t mapHeight_ = 0;
};

// ---------------------------------------------------------------------------------------
// TCustomDXSpriteEngine, TDXSpriteEngine

// A component that owns one engine and keeps it supplied with the surface of the display
// it is bound to: while that display is initialised the engine draws on its surface.
class TCustomDXSpriteEngine : public TComponent, public IDXDrawNotify {
 public:
  VD_CLASS(TCustomDXSpriteEngine)

  // Creates the engine (no parent); no display is bound.
  explicit TCustomDXSpriteEngine(TComponent* owner);
  // Unbinds from a display still bound, then destroys the engine and every sprite in it.
  ~TCustomDXSpriteEngine() override;

  // The engine (owned by this component).
  TSpriteEngine* Engine() const { return engine_.get(); }

  // The bound display (not owned), or none.
  TCustomDXDraw* DXDraw() const { return dxdraw_; }
  // Unbinds from the current display (an initialised one takes the engine's surface
  // away), then binds to `dxdraw` (an initialised one gives the engine its surface).
  void SetDXDraw(TCustomDXDraw* dxdraw);

  // The engine's drawing pass, only while a bound display is initialised.
  void Draw();
  // The engine's movement pass (its own Movable flag applies), in every state.
  void Move(int32_t moveCount);
  // The engine's RemoveDead, in every state.
  void RemoveDead();

  void DXDrawNotify(TCustomDXDraw& sender, TDXDrawNotifyType type) override;
  void Notification(TComponent* component, TOperation operation) override;

 private:
  TCustomDXDraw* dxdraw_ = nullptr;
  std::unique_ptr<TSpriteEngine> engine_;
};

// The sprite engine component of a form: DXDraw is published, stored as a reference to the
// display component by name.
class TDXSpriteEngine : public TCustomDXSpriteEngine {
 public:
  VD_CLASS(TDXSpriteEngine)
  // As TCustomDXSpriteEngine's.
  explicit TDXSpriteEngine(TComponent* owner) : TCustomDXSpriteEngine(owner) {}
};

}  // namespace vd
