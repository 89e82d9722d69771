// The threaded drawing pass over the common tree, the engine's children all image sprites
// without children (a field of bunnies, bullets, particles): the flat form.
//
// Such a tree needs no walk. The pass keeps its sprites in drawing order, made again only
// when the engine's draw order (a child added, removed or re-sorted) or the tree's shape (a
// sprite gaining or losing children, an image sprite its image) changes. Each frame every
// thread takes one part of that order and, for each of its sprites, reads what may have
// changed (visibility, position, pattern, alpha), culls it, counts it and writes its copy
// into the job at the sprite's place; then the bands draw the jobs in order. Sprites of
// this kind have no hooks, so nothing but their fields decides what is drawn: the pixels,
// the culling and DrawCount are the walk's.
#include <algorithm>

#include "BandDrawer.h"
#include "ImageSpriteInline.h"
#include "SpriteLists.h"
#include "valdrune/graphics/Surface.h"
#include "valdrune/sprite/DXSprite.h"

namespace vd {

using sprite_detail::TBandDrawer;

namespace {

// The largest number of images and of their patterns made ready each frame; a tree with
// more takes the walk.
constexpr size_t kMaxImages = 64;
constexpr int32_t kMaxPatterns = 4096;

// Whether Trunc32 takes `v` without raising.
inline bool Truncatable(double v) {
  return v >= -9223372036854775808.0 && v < 9223372036854775808.0;
}

struct TCullContext {
  TSpriteEngine* engine;
  TBandDrawer* drawer;
  double baseX, baseY;
  TRect surfaceRect;
  TDirectDrawSurface* surface;
  int32_t counts[64];
  bool outOfRange[64];
};

}  // namespace

bool TSpriteEngine::DrawFlat() {
  if (parent_ || !surface_ || !lists_ || lists_->live == 0) return false;
  TBandDrawer& drawer = *drawer_;
  TBandDrawer::TFlat& f = drawer.flat;
  if (f.lists != lists_.get() || f.drawVersion != lists_->drawVersion ||
      f.shapeVersion != shapeVersion_) {
    f.lists = lists_.get();
    f.drawVersion = lists_->drawVersion;
    f.shapeVersion = shapeVersion_;
    f.usable = false;
    f.sprites.clear();
    f.images.clear();
    std::vector<TSprite*> order;
    lists_->AppendDrawOrder(order);
    for (TSprite* s : order) {
      if (s->lists_ || s->Kind() != TKind::Image) return false;
      auto* image = static_cast<TImageSprite*>(s);
      f.sprites.push_back(image);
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
  int32_t patterns = 0;
  for (const TPictureCollectionItem* item : f.images) {
    if (!item->Initialized()) continue;
    const int32_t count = item->PatternCount();
    if ((patterns += count) > kMaxPatterns) return false;
    for (int32_t i = 0; i < count; ++i) {
      const TDirectDrawSurface* source = item->PatternSurface(i);
      if (source == surface_) return false;
      if (source && source->PixelFormat() != TSurfacePixelFormat::ARGB8888)
        source->PrepareCopies(item->PatternRect(i), item->Transparent);
    }
  }

  std::vector<TBandDrawer::TJob>& jobs = drawer.Jobs();
  jobs.resize(f.sprites.size());
  TCullContext context{this, &drawer, WorldX(), WorldY(), surfaceRect_, surface_, {}, {}};
  drawer.RunOnEach(
      [](void* c, int32_t part) {
        auto& ctx = *static_cast<TCullContext*>(c);
        TBandDrawer& d = *ctx.drawer;
        const std::vector<TImageSprite*>& sprites = d.flat.sprites;
        std::vector<TBandDrawer::TJob>& jobs = d.Jobs();
        const size_t n = sprites.size(), parts = static_cast<size_t>(d.Threads());
        const size_t from = n * static_cast<size_t>(part) / parts;
        const size_t to = n * (static_cast<size_t>(part) + 1) / parts;
        // The last pattern looked up, which the next sprite most often shows too.
        const TPictureCollectionItem* lastItem = nullptr;
        int32_t lastIndex = 0;
        const TDirectDrawSurface* lastSource = nullptr;
        TRect lastRect;
        int32_t count = 0;
        bool outOfRange = false;
        for (size_t i = from; i < to; ++i) {
          TBandDrawer::TJob& job = jobs[i];
          job.dest = ctx.surface;
          job.source = nullptr;
          const TImageSprite& s = *sprites[i];
          if (!s.Visible) continue;
          if (!Truncatable(ctx.baseX + s.X) || !Truncatable(ctx.baseY + s.Y)) {
            outOfRange = true;  // the walk raises the range error here
            continue;
          }
          const TRect bounds = s.ImageBoundsUnder(ctx.baseX, ctx.baseY);
          if (!OverlapRect(bounds, ctx.surfaceRect)) continue;
          count = sprite_detail::WrapAdd(count, 1);
          const TPictureCollectionItem* item = s.image_;
          if (!item) continue;
          if (!Truncatable(s.AnimPos)) {
            outOfRange = true;
            continue;
          }
          using sprite_detail::WrapAdd;
          using sprite_detail::WrapSub;
          const int32_t index = WrapAdd(sprite_detail::Trunc32(s.AnimPos), s.AnimStart);
          if (item != lastItem || index != lastIndex) {
            lastItem = item;
            lastIndex = index;
            lastSource = item->Initialized() ? item->PatternSurface(index) : nullptr;
            lastRect = item->PatternRect(index);
          }
          if (!lastSource) continue;
          const int32_t x = WrapAdd(bounds.Left, WrapSub(s.Width, item->Width()) / 2);
          const int32_t y = WrapAdd(bounds.Top, WrapSub(s.Height, item->Height()) / 2);
          const uint8_t alpha = s.Alpha();
          const TBlendMode mode = s.BlendMode();
          job.source = lastSource;
          job.srcRect = lastRect;
          job.x = x;
          job.y = y;
          job.bottom = static_cast<int32_t>(
              std::min<int64_t>(int64_t{y} + (int64_t{lastRect.Bottom} - lastRect.Top), INT32_MAX));
          job.transparent = item->Transparent;
          job.blend = lastSource->PixelFormat() == TSurfacePixelFormat::ARGB8888 || alpha != 255 ||
                      mode != TBlendMode::Blend;
          job.alpha = alpha;
          job.mode = mode;
        }
        ctx.counts[part] = count;
        ctx.outOfRange[part] = outOfRange;
      },
      &context);
  int32_t drawn = 0;
  for (int32_t part = 0; part < drawer.Threads(); ++part) {
    if (context.outOfRange[part]) {
      jobs.clear();
      return false;  // nothing drawn yet: the walk draws up to the error and raises it
    }
    drawn = sprite_detail::WrapAdd(drawn, context.counts[part]);
  }
  drawCount_ = drawn;
  drawer.DrawJobsInBands();
  return true;
}

}  // namespace vd
