// The background map sprite: a map of cells drawn from an image item's patterns, repeating
// without end with Tile, blocking where its collision map says so.
#include <algorithm>
#include <new>
#include <stdexcept>
#include <vector>

#include "BandDrawer.h"
#include "Wrap.h"
#include "valdrune/images/DXDraws.h"
#include "valdrune/sprite/DXSprite.h"

namespace vd {

using namespace sprite_detail;

namespace {

// The cell size: the size of the image's pattern 0.
struct TCellSize {
  int32_t W, H;
  bool Usable() const { return W > 0 && H > 0; }
};

TCellSize CellSizeOf(const TPictureCollectionItem& image) {
  const TRect r = image.PatternRect(0);
  return {WrapSub(r.Right, r.Left), WrapSub(r.Bottom, r.Top)};
}

// The cells' patterns on one surface. Drawn now (no threaded pass running), they are gathered
// and drawn as one batch, in which rows of the same opaque pattern side by side become
// strips; pictures with alpha go through the item's Draw (a blend) in their place. For a
// threaded pass each is written down as before.
class TCellDraws {
 public:
  TCellDraws(TDirectDrawSurface& dest, const TPictureCollectionItem& image)
      : dest_(dest), image_(image), batch_(!activeDrawer), copies_(Scratch()) {
    copies_.clear();
  }
  ~TCellDraws() { copies_.clear(); }
  TCellDraws(const TCellDraws&) = delete;
  TCellDraws& operator=(const TCellDraws&) = delete;

  void Add(int32_t x, int32_t y, int32_t chip) {
    if (!batch_) return DrawPattern(dest_, image_, x, y, chip);
    const TDirectDrawSurface* source = image_.PatternSurface(chip);
    if (!source || !image_.Initialized()) return;  // the item's Draw draws nothing either
    if (source->PixelFormat() == TSurfacePixelFormat::ARGB8888) {
      Flush();
      return image_.Draw(dest_, x, y, chip);
    }
    copies_.push_back(TSurfaceCopy{source, image_.PatternRect(chip), x, y});
  }
  // Draws what was gathered (the copies keep their order).
  void Flush() {
    dest_.DrawBatch(copies_.data(), copies_.size(), image_.Transparent);
    copies_.clear();
  }

 private:
  // One buffer per thread, kept between frames.
  static std::vector<TSurfaceCopy>& Scratch() {
    static thread_local std::vector<TSurfaceCopy> copies;
    return copies;
  }

  TDirectDrawSurface& dest_;
  const TPictureCollectionItem& image_;
  bool batch_;
  std::vector<TSurfaceCopy>& copies_;
};

}  // namespace

TBackgroundSprite::TBackgroundSprite(TSprite* parent) : TSprite(parent) {
  Collidable = false;
}

TBackgroundSprite::~TBackgroundSprite() {
  SetMapSize(0, 0);
}

void TBackgroundSprite::SetMapSize(int32_t width, int32_t height) {
  if (width == mapWidth_ && height == mapHeight_) return;
  if (width <= 0 || height <= 0) width = height = 0;
  const uint64_t cells = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
  // A map beyond any screenful of cells is refused before asking for the memory.
  if (cells > kMaxMapCells) throw EOutOfMemory(msg::OutOfMemory);
  std::vector<uint8_t> collision;
  std::vector<int32_t> chips;
  try {
    collision.assign(cells, 1);
    chips.assign(cells, 0);
  } catch (const std::bad_alloc&) {
    throw EOutOfMemory(msg::OutOfMemory);
  } catch (const std::length_error&) {
    throw EOutOfMemory(msg::OutOfMemory);
  }
  collisionMap_ = std::move(collision);
  chips_ = std::move(chips);
  mapWidth_ = width;
  mapHeight_ = height;
}

int32_t TBackgroundSprite::Chips(int32_t x, int32_t y) const {
  return InMap(x, y) ? chips_[CellIndex(x, y)] : -1;
}

bool TBackgroundSprite::CollisionMap(int32_t x, int32_t y) const {
  return InMap(x, y) && collisionMap_[CellIndex(x, y)] != 0;
}

void TBackgroundSprite::SetChip(int32_t x, int32_t y, int32_t chip) {
  if (InMap(x, y)) chips_[CellIndex(x, y)] = chip;
}

void TBackgroundSprite::SetCollisionMap(int32_t x, int32_t y, bool blocks) {
  if (InMap(x, y)) collisionMap_[CellIndex(x, y)] = blocks ? 1 : 0;
}

void TBackgroundSprite::SetImage(TPictureCollectionItem* image) {
  image_ = image;
  Width = image_ ? WrapMul(image_->Width(), mapWidth_) : 0;
  Height = image_ ? WrapMul(image_->Height(), mapHeight_) : 0;
}

TRect TBackgroundSprite::BoundsRect() const {
  if (Tile) return Engine() ? Engine()->SurfaceRect() : TRect{};
  if (!image_) return {};
  const TPoint p = TruncatedWorldPos();
  return WrapBounds(p.X, p.Y, WrapMul(image_->Width(), mapWidth_),
                    WrapMul(image_->Height(), mapHeight_));
}

void TBackgroundSprite::Render() {
  if (!image_ || mapWidth_ <= 0 || mapHeight_ <= 0 || !Engine() || !Engine()->Surface()) return;
  const TCellSize cell = CellSizeOf(*image_);
  if (!cell.Usable()) return;
  const int32_t cw = cell.W, ch = cell.H;
  TDirectDrawSurface& dest = *Engine()->Surface();
  const TRect sr = Engine()->SurfaceRect();

  const int32_t cols = WrapAdd(WrapAdd(sr.Right, cw) / cw, 1);
  const int32_t rows = WrapAdd(WrapAdd(sr.Bottom, ch) / ch, 1);
  const int32_t px = Trunc32(WorldX()), py = Trunc32(WorldY());
  const int32_t qx = px / cw, ox = px % cw;
  const int32_t qy = py / ch, oy = py % ch;

  TCellDraws cells(dest, *image_);
  if (!Tile) {
    // Only the screen cells that the map covers.
    const int32_t y0 = std::max(qy, 0), y1 = std::min(WrapAdd(qy, mapHeight_), rows);
    const int32_t x0 = std::max(qx, 0), x1 = std::min(WrapAdd(qx, mapWidth_), cols);
    for (int32_t y = y0; y < y1; ++y)
      for (int32_t x = x0; x < x1; ++x) {
        const int32_t chip = Chips(WrapSub(x, qx), WrapSub(y, qy));
        if (chip >= 0) cells.Add(WrapAdd(WrapMul(x, cw), ox), WrapAdd(WrapMul(y, ch), oy), chip);
      }
  } else {
    // One screen cell beyond each edge of the surface (64-bit counters: the last one may
    // be the largest 32-bit value).
    for (int64_t yy = -1; yy <= rows; ++yy)
      for (int64_t xx = -1; xx <= cols; ++xx) {
        const auto x = static_cast<int32_t>(xx), y = static_cast<int32_t>(yy);
        const int32_t chip =
            Chips(ModInt(WrapSub(x, qx), mapWidth_), ModInt(WrapSub(y, qy), mapHeight_));
        if (chip >= 0) cells.Add(WrapAdd(WrapMul(x, cw), ox), WrapAdd(WrapMul(y, ch), oy), chip);
      }
  }
  cells.Flush();
}

bool TBackgroundSprite::CanCollideWith(TSprite* other) {
  if (!image_ || mapWidth_ < 1 || mapHeight_ < 1) return true;
  const TCellSize cell = CellSizeOf(*image_);
  // Without a cell size there are no cells to test: the bounding test alone decides.
  if (!cell.Usable()) return true;
  const int32_t cw = cell.W, ch = cell.H;

  TRect ro = other->BoundsRect();
  const TRect rs = BoundsRect();
  TRect rc{std::max(ro.Left, rs.Left), std::max(ro.Top, rs.Top), std::min(ro.Right, rs.Right),
           std::min(ro.Bottom, rs.Bottom)};
  if (rc.Right <= rc.Left || rc.Bottom <= rc.Top) rc = {};

  // Into the map's own coordinates.
  const int32_t px = Trunc32(WorldX()), py = Trunc32(WorldY());
  auto shift = [px, py](TRect& r) {
    r = {WrapSub(r.Left, px), WrapSub(r.Top, py), WrapSub(r.Right, px), WrapSub(r.Bottom, py)};
  };
  shift(rc);
  shift(ro);

  const int32_t y0 = WrapAdd(WrapSub(rc.Top, ch), 1) / ch, y1 = rc.Bottom / ch;
  const int32_t x0 = WrapAdd(WrapSub(rc.Left, cw), 1) / cw, x1 = rc.Right / cw;
  if (y1 < y0 || x1 < x0) return false;
  // A repeating map blocks in every repetition; a single one only inside itself: the
  // cells just past its right and bottom edges, which the scan can reach, are not cells
  // of the map and must not take the flags of its first column or row.
  auto blocks = [this](int32_t x, int32_t y) {
    return Tile ? CollisionMap(ModInt(x, mapWidth_), ModInt(y, mapHeight_)) : CollisionMap(x, y);
  };
  for (int32_t y = y0;; ++y) {
    for (int32_t x = x0;; ++x) {
      if (blocks(x, y) && OverlapRect(WrapBounds(WrapMul(x, cw), WrapMul(y, ch), cw, ch), ro))
        return true;
      if (x == x1) break;
    }
    if (y == y1) break;
  }
  return false;
}

}  // namespace vd
