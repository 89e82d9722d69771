// The drawing pass from the flat form: the engine's children kept in drawing order between
// frames, made again only when that order changes (a child added, removed or re-sorted).
//
// On one thread (DrawOrdered) the pass runs down that order instead of walking the Z
// buckets: the common child (an image sprite without children) is culled and drawn in the
// loop, any other sprite is drawn as the walk draws it, in its place.
//
// On several threads (DrawFlat), for the common tree whose children are all image sprites
// without children (a field of bunnies, bullets, particles), the order also keeps their
// images, and is made again when the tree's shape (a sprite gaining or losing children, an
// image sprite its image) changes. Each frame the threads take chunks of that order and,
// for each sprite, read what may have changed (visibility, position, pattern, alpha), cull
// it, count it and write its copy into the lists of the bands it reaches; then each band's
// thread draws its lists, chunk after chunk, so in drawing order. Sprites of this kind
// have no hooks, so nothing but their fields decides what is drawn: the pixels, the
// culling and DrawCount are the walk's.
//
// A frame whose copies are all opaque and pile up deep (together many times the surface's
// pixels, as a field of 100,000 bunnies does) is drawn from the top down instead: each
// band's copies from the last to the first, each writing only the pixels no copy above it
// wrote (a coverage of the band's pixels and 8 x 8 tiles), a copy over full tiles left out
// after a few word tests. The pixels are those of the copies drawn from the bottom up; the
// pass on one thread takes this form (one band) when the frame before suggests it pays.
#include <algorithm>
#include <atomic>

#include "BandDrawer.h"
#include "ImageSpriteInline.h"
#include "Prefetch.h"
#include "SpriteLists.h"
#include "valdrune/graphics/Surface.h"
#include "valdrune/sprite/DXSprite.h"

namespace vd {

using sprite_detail::kPrefetchAhead;
using sprite_detail::TBandDrawer;

namespace {

// The largest number of images and of their patterns made ready each frame; a tree with
// more takes the walk.
constexpr size_t kMaxImages = 64;
constexpr int32_t kMaxPatterns = 4096;
static_assert(kMaxPatterns <= 65536, "a copy names its pattern in 16 bits");
// At most one band a thread (TSpriteEngine::SetThreads stops at 64).
constexpr int32_t kMaxBands = 64;
// Sprites a thread culls at a time.
constexpr size_t kChunk = 2048;

// Whether Trunc32 takes `v` without raising.
inline bool Truncatable(double v) {
  return v >= -9223372036854775808.0 && v < 9223372036854775808.0;
}

struct TCullContext {
  TBandDrawer* drawer;
  TSprite* const* sprites;  // the drawing order, all image sprites
  size_t count;
  double baseX, baseY;
  TRect surfaceRect;
  TDirectDrawSurface* surface;
  int32_t bands;
  int32_t bandTop[kMaxBands + 1] = {};  // band b covers rows bandTop[b] .. bandTop[b + 1] - 1
  bool skip = false;                    // the bands drawn from the top down
  std::atomic<size_t> nextChunk{0};
  std::atomic<int32_t> nextBand{0};
};

// The rows of band `b` of `bands` on a surface `height` rows high.
inline TRect BandRect(int32_t b, int32_t bands, int32_t width, int32_t height) {
  return {0, static_cast<int32_t>(int64_t{height} * b / bands), width,
          static_cast<int32_t>(int64_t{height} * (b + 1) / bands)};
}

}  // namespace

// Culls, counts and writes down chunks of the drawing order until none is left.
void TSpriteEngine::CullFlat(void* c, int32_t) {
  auto& ctx = *static_cast<TCullContext*>(c);
  TBandDrawer::TFlat& f = ctx.drawer->flat;
  const size_t n = ctx.count, chunks = f.counts.size();
  const int32_t height = ctx.surface->Height(), width = ctx.surface->Width();
  using TCopy = TBandDrawer::TFlat::TCopy;
  std::vector<TCopy> bins[kMaxBands];
  for (size_t chunk; (chunk = ctx.nextChunk.fetch_add(1)) < chunks;) {
    // The chunk's lists are filled through headers of this thread's own: those of
    // neighbouring chunks share cache lines, and other threads fill those.
    std::vector<TCopy>* const shared = &f.bins[chunk * static_cast<size_t>(ctx.bands)];
    for (int32_t b = 0; b < ctx.bands; ++b) {
      bins[b].swap(shared[b]);
      bins[b].clear();
    }
    // The patterns looked up in this chunk, by image and index: their places in the
    // frame's table (-1: nothing to draw).
    struct TSlot {
      const TPictureCollectionItem* item = nullptr;
      int32_t index = 0;
      int32_t pattern = -1;
    } slots[64];
    int32_t count = 0;
    int64_t area = 0;
    uint8_t mixed = 0;
    for (size_t i = chunk * kChunk, end = std::min(n, i + kChunk); i < end; ++i) {
      // Drawing order is not creation order: ask for the sprites a few steps ahead.
      if (i + kPrefetchAhead < end) sprite_detail::PrefetchSprite(ctx.sprites[i + kPrefetchAhead]);
      const auto& s = static_cast<const TImageSprite&>(*ctx.sprites[i]);
      if (!s.Visible) continue;
      if (!Truncatable(ctx.baseX + s.X) || !Truncatable(ctx.baseY + s.Y)) {
        f.outOfRange[chunk] = 1;  // the walk raises the range error here
        continue;
      }
      const TRect bounds = s.ImageBoundsUnder(ctx.baseX, ctx.baseY);
      if (!OverlapRect(bounds, ctx.surfaceRect)) continue;
      count = sprite_detail::WrapAdd(count, 1);
      const TPictureCollectionItem* item = s.image_;
      if (!item) continue;
      if (!Truncatable(s.AnimPos)) {
        f.outOfRange[chunk] = 1;
        continue;
      }
      using sprite_detail::WrapAdd;
      using sprite_detail::WrapSub;
      const int32_t index = WrapAdd(sprite_detail::Trunc32(s.AnimPos), s.AnimStart);
      TSlot& slot =
          slots[((reinterpret_cast<uintptr_t>(item) >> 6) * 31 + static_cast<uint32_t>(index)) %
                64];
      if (slot.item != item || slot.index != index) {
        slot = {item, index, -1};
        const auto at = static_cast<size_t>(std::find(f.images.begin(), f.images.end(), item) -
                                            f.images.begin());
        const int32_t base = at < f.imageBase.size() ? f.imageBase[at] : -1;
        if (base >= 0 && index >= 0 && index < item->PatternCount() &&
            f.patterns[static_cast<size_t>(base + index)].source)
          slot.pattern = base + index;
      }
      if (slot.pattern < 0) continue;
      const TBandDrawer::TFlat::TPatternEntry& pattern =
          f.patterns[static_cast<size_t>(slot.pattern)];
      const int32_t x = WrapAdd(bounds.Left, WrapSub(s.Width, item->Width()) / 2);
      const int32_t y = WrapAdd(bounds.Top, WrapSub(s.Height, item->Height()) / 2);
      const int64_t bottom = int64_t{y} + (int64_t{pattern.srcRect.Bottom} - pattern.srcRect.Top);
      // The bands the copy reaches (edges worked out once: a division per sprite would
      // cost as much as the rest of its culling).
      if (bottom <= 0 || y >= height) continue;
      const TCopy copy{x, y, static_cast<uint16_t>(slot.pattern), s.Alpha(), s.BlendMode()};
      // What the skip needs to know: mixed-in copies (an alpha of 0 draws nothing at all),
      // and the pixels the copy writes (its share of those it reaches).
      if ((pattern.alphaPixels || copy.alpha != 255 || copy.mode != TBlendMode::Blend) &&
          copy.alpha != 0)
        mixed = 1;
      const int64_t reachX =
          std::min<int64_t>(int64_t{x} + (int64_t{pattern.srcRect.Right} - pattern.srcRect.Left),
                            width) -
          std::max(x, 0);
      const int64_t reachY = std::min<int64_t>(bottom, height) - std::max(y, 0);
      if (reachX > 0 && reachY > 0) area += reachX * reachY * pattern.fill >> 8;
      // From the band holding its first row on the frame (y < height, the last band's
      // end) to the one holding its last.
      int32_t b = 0;
      while (ctx.bandTop[b + 1] <= y) ++b;
      do bins[b].push_back(copy);
      while (++b < ctx.bands && ctx.bandTop[b] < bottom);
    }
    for (int32_t b = 0; b < ctx.bands; ++b) bins[b].swap(shared[b]);
    f.counts[chunk] = count;
    f.areas[chunk] = area;
    f.mixed[chunk] = mixed;
  }
}

// Draws the copies of band `b` from the last to the first, each where none above it drew.
void TSpriteEngine::DrawFlatBandFromTop(void* c, int32_t b, const TRect& clip) {
  auto& ctx = *static_cast<TCullContext*>(c);
  TBandDrawer::TFlat& f = ctx.drawer->flat;
  TDirectDrawSurface& dest = *ctx.surface;
  blit::TCoverage& cover = f.covers[static_cast<size_t>(b)];
  cover.Reset(clip.Right, clip.Top, clip.Bottom);
  for (size_t chunk = f.counts.size(); chunk-- > 0;) {
    const std::vector<TBandDrawer::TFlat::TCopy>& copies =
        f.bins[chunk * static_cast<size_t>(ctx.bands) + static_cast<size_t>(b)];
    for (auto copy = copies.rbegin(); copy != copies.rend(); ++copy) {
      if (copy->alpha == 0) continue;  // mixes nothing in
      if (cover.Full()) return;        // what is left is hidden
      const TBandDrawer::TFlat::TPatternEntry& p = f.patterns[copy->pattern];
      dest.DrawUncovered(copy->x, copy->y, p.srcRect, *p.source, p.transparent, cover, p.rows);
    }
  }
}

// Draws bands until none is left: each the jobs that reach it, chunk after chunk, in order.
void TSpriteEngine::DrawFlatBands(void* c, int32_t) {
  auto& ctx = *static_cast<TCullContext*>(c);
  const TBandDrawer::TFlat& f = ctx.drawer->flat;
  const size_t chunks = f.counts.size();
  for (int32_t b; (b = ctx.nextBand.fetch_add(1)) < ctx.bands;) {
    const TRect clip = BandRect(b, ctx.bands, ctx.surface->Width(), ctx.surface->Height());
    if (ctx.skip) {
      DrawFlatBandFromTop(c, b, clip);
      continue;
    }
    TDirectDrawSurface& dest = *ctx.surface;
    for (size_t chunk = 0; chunk < chunks; ++chunk)
      for (const TBandDrawer::TFlat::TCopy& copy :
           f.bins[chunk * static_cast<size_t>(ctx.bands) + static_cast<size_t>(b)]) {
        const TBandDrawer::TFlat::TPatternEntry& p = f.patterns[copy.pattern];
        // As the item draws: pictures with alpha and translucent or additive sprites are
        // mixed in, the rest copied.
        if (p.alphaPixels || copy.alpha != 255 || copy.mode != TBlendMode::Blend)
          dest.DrawBlend(copy.x, copy.y, p.srcRect, *p.source, p.transparent, copy.alpha, copy.mode,
                         &clip);
        else
          dest.Draw(copy.x, copy.y, p.srcRect, *p.source, p.transparent, &clip);
      }
  }
}

bool TSpriteEngine::DrawFlat(TBandDrawer& drawer) {
  if (node_.parent || !surface_ || !node_.lists || node_.lists->live == 0) return false;
  TBandDrawer::TFlat& f = drawer.flat;
  if (f.lists != node_.lists.get() || f.drawVersion != node_.lists->drawVersion ||
      f.shapeVersion != shapeVersion_) {
    f.lists = node_.lists.get();
    f.drawVersion = node_.lists->drawVersion;
    f.shapeVersion = shapeVersion_;
    f.usable = false;
    f.images.clear();
    for (TSprite* s : DrawOrder()) {
      if (s->node_.lists || s->Kind() != TKind::Image) return false;
      auto* image = static_cast<TImageSprite*>(s);
      if (image->image_ &&
          std::find(f.images.begin(), f.images.end(), image->image_) == f.images.end()) {
        if (f.images.size() == kMaxImages) return false;
        f.images.push_back(image->image_);
      }
    }
    f.usable = true;
  }
  if (!f.usable) return false;

  // Every pattern the sprites may show made ready for copies from several threads; none
  // may come from the surface drawn on (its bands would read what others write).
  // They go into the frame's table, which the copies name by place.
  f.patterns.clear();
  f.imageBase.clear();
  for (const TPictureCollectionItem* item : f.images) {
    if (!item->Initialized()) {
      f.imageBase.push_back(-1);
      continue;
    }
    const int32_t count = item->PatternCount();
    if (static_cast<int64_t>(f.patterns.size()) + count > kMaxPatterns) return false;
    f.imageBase.push_back(static_cast<int32_t>(f.patterns.size()));
    for (int32_t i = 0; i < count; ++i) {
      const TDirectDrawSurface* source = item->PatternSurface(i);
      if (source == surface_) return false;
      const TRect rect = item->PatternRect(i);
      const bool alphaPixels = source && source->PixelFormat() == TSurfacePixelFormat::ARGB8888;
      if (source && !alphaPixels) source->PrepareCopies(rect, item->Transparent);
      const blit::TOpaqueRows* rows =
          source && !alphaPixels && hiddenSkip_ ? source->OpaqueRows(rect, item->Transparent)
                                                : nullptr;
      const int64_t box = int64_t{rows ? rows->Width : 1} * (rows ? rows->Height : 1);
      const auto fill = static_cast<uint16_t>(rows && box > 0 ? rows->Pixels * 256 / box : 256);
      f.patterns.push_back({source, rect, item->Transparent, alphaPixels, rows, fill});
    }
  }

  // The work is shared out in pieces that the threads take in turn (chunks of the drawing
  // order to cull, then bands to draw): a thread that starts late finds less to do.
  const std::vector<TSprite*>& order = DrawOrder();  // as when `f` was found
  const size_t n = order.size();
  const size_t chunks = (n + kChunk - 1) / kChunk;
  // One band a thread: a copy that crosses a band's edge is made twice, each half costing
  // nearly a whole copy, so more bands than threads (which would spread a held-back
  // thread's share) cost more than they save.
  const int32_t bands = std::min<int32_t>(drawer.Threads(), std::max(1, surface_->Height()));
  f.bins.resize(chunks * static_cast<size_t>(bands));
  f.counts.assign(chunks, 0);
  f.outOfRange.assign(chunks, 0);
  f.areas.assign(chunks, 0);
  f.mixed.assign(chunks, 0);
  TCullContext context{.drawer = &drawer,
                       .sprites = order.data(),
                       .count = n,
                       .baseX = WorldX(),
                       .baseY = WorldY(),
                       .surfaceRect = surfaceRect_,
                       .surface = surface_,
                       .bands = bands};
  for (int32_t b = 0; b <= bands; ++b)
    context.bandTop[b] = BandRect(b, bands, 0, surface_->Height()).Top;
  context.bandTop[bands] = surface_->Height();
  drawer.RunOnEach(&CullFlat, &context);
  int32_t drawn = 0;
  int64_t area = 0;
  bool mixed = false;
  for (size_t c = 0; c < chunks; ++c) {
    if (f.outOfRange[c]) {
      return false;  // nothing drawn yet: the walk draws up to the error and raises it
    }
    drawn = sprite_detail::WrapAdd(drawn, f.counts[c]);
    area += f.areas[c];
    mixed = mixed || f.mixed[c];
  }
  drawCount_ = drawn;
  const int64_t pixels = int64_t{surface_->Width()} * surface_->Height();
  context.skip = hiddenSkip_ && !mixed && area >= sprite_detail::kHiddenSkipFrom * pixels;
  if (context.skip && f.covers.size() < static_cast<size_t>(bands))
    f.covers.resize(static_cast<size_t>(bands));
  drewFromTop_ = context.skip;
  reachPerSprite_ = drawn > 0 ? static_cast<double>(area) / drawn : 0;
  surface_->Bits();  // the change noted before the bands, as in TBandDrawer::Flush
  drawer.RunOnEach(&DrawFlatBands, &context);
  return true;
}

}  // namespace vd

namespace vd {

const std::vector<TSprite*>& TSpriteEngine::DrawOrder() {
  if (drawOrderLists_ != node_.lists.get() || drawOrderVersion_ != node_.lists->drawVersion) {
    drawOrder_.clear();
    node_.lists->AppendDrawOrder(drawOrder_);
    // Kinds found now: the pass reads them from the state without asking.
    for (const TSprite* s : drawOrder_) s->Kind();
    drawOrderLists_ = node_.lists.get();
    drawOrderVersion_ = node_.lists->drawVersion;
  }
  return drawOrder_;
}

// The walk of the engine's children from the flat form: the common child (an image sprite
// without children) is culled and drawn in the loop; any other is drawn as the walk draws
// it, after which the loop goes on only if the draw order stayed as it was (otherwise by
// position through the order as it now is, as the walk does) and takes the engine's
// position again.
bool TSpriteEngine::DrawOrdered() {
  if (node_.parent || !node_.lists || drawingOrdered_) return false;
  TWalk walk(*this);
  const TChildLists& lists = walk.Lists();
  const std::vector<TSprite*>& order = DrawOrder();
  // A Render that draws this engine again walks it: drawOrder_ stays as it is meanwhile.
  struct TRunning {
    explicit TRunning(bool& flag) : flag(flag) { flag = true; }
    ~TRunning() { flag = false; }
    bool& flag;
  } running(drawingOrdered_);
  TSprite* const* const data = order.data();
  const size_t count = order.size();
  const size_t ahead = count >= sprite_detail::kPrefetchFrom ? count : 0;
  const uint64_t version = lists.drawVersion;
  double baseX = X, baseY = Y;  // WorldX and WorldY of an engine without a parent
  for (size_t i = 0; i < count; ++i) {
    if (i + kPrefetchAhead < ahead) sprite_detail::PrefetchSprite(data[i + kPrefetchAhead]);
    TSprite& child = *data[i];
    if (!child.Visible) continue;
    if ((child.state_ & (kKindBits | kListsBit)) == static_cast<uint8_t>(TKind::Image)) {
      static_cast<TImageSprite&>(child).DrawLeafUnder(baseX, baseY, *this);
      continue;
    }
    DrawChild(child, this);
    if (lists.drawVersion != version) {
      DrawChildrenFrom(static_cast<int32_t>(i + 1), static_cast<int32_t>(count), this);
      return true;
    }
    baseX = X;
    baseY = Y;
  }
  return true;
}

}  // namespace vd
