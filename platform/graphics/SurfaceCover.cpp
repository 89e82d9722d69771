// The surface's copy for front-to-back drawing: clipped as Draw clips, then written only
// where the coverage has nothing yet; and the opaque rows of rectangles it copies from.
#include <algorithm>
#include <memory>
#include <vector>

#include "SurfaceClip.h"
#include "SurfaceRuns.h"
#include "valdrune/graphics/BlitCover.h"
#include "valdrune/graphics/Surface.h"

namespace vd {

// The opaque rows made of this surface's rectangles, for its pixels' version and key.
struct TDirectDrawSurface::TOpaqueCache {
  struct TEntry {
    TRect rect;
    bool transparent;
    blit::TOpaqueRows rows;
  };
  uint64_t version = ~uint64_t{0};
  uint32_t key = 0;
  std::vector<std::unique_ptr<TEntry>> entries;  // few: the patterns of a sheet
  static void Free(TOpaqueCache* cache) { delete cache; }
};

const blit::TOpaqueRows* TDirectDrawSurface::OpaqueRows(const TRect& srcRect,
                                                        bool transparent) const {
  const TRect rect{std::max(srcRect.Left, 0), std::max(srcRect.Top, 0),
                   std::min(srcRect.Right, width_), std::min(srcRect.Bottom, height_)};
  if (locked_ || rect.Right <= rect.Left || rect.Bottom <= rect.Top ||
      rect.Width() > blit::TOpaqueRows::kMaxWidth)
    return nullptr;
  if (!opaque_) opaque_ = {new TOpaqueCache, &TOpaqueCache::Free};
  TOpaqueCache& cache = *opaque_;
  if (cache.version != version_ || cache.key != colorKey_) {
    cache.entries.clear();
    cache.version = version_;
    cache.key = colorKey_;
  }
  for (const auto& e : cache.entries)
    if (e->rect == rect && e->transparent == transparent) return &e->rows;
  auto entry = std::make_unique<TOpaqueCache::TEntry>(TOpaqueCache::TEntry{rect, transparent, {}});
  const int32_t bpp = BytesPerPixel();
  blit::MakeOpaqueRows(ScanLine(rect.Top) + static_cast<size_t>(rect.Left) * bpp, pitch_,
                       rect.Width(), rect.Height(), bpp, transparent, colorKey_, entry->rows);
  cache.entries.push_back(std::move(entry));
  return &cache.entries.back()->rows;
}

void TDirectDrawSurface::DrawUncovered(int32_t x, int32_t y, const TRect& srcRect,
                                       const TDirectDrawSurface& source, bool transparent,
                                       blit::TCoverage& cover, const blit::TOpaqueRows* rows) {
  if (&source == this) return;
  // Draw's clipping with the cover's rows and width as the clip.
  const TRect clip{0, cover.Top(), cover.Width(), cover.Bottom()};
  TClipped k;
  if (!ClipCopy(x, y, srcRect, source, &clip, k)) return;
  const blit::TCopy& c = k.Copy;
  const auto left = static_cast<int32_t>(k.DstLeft), top = static_cast<int32_t>(k.DstTop);
  // Hidden whole: the common case deep in a pile.
  if (cover.TilesFull(left, top, left + c.width, top + c.height)) return;

  // The source rectangle within its surface, as the rows and streams are made for it.
  const TRect rect{std::max(srcRect.Left, 0), std::max(srcRect.Top, 0),
                   std::min(srcRect.Right, source.width_), std::min(srcRect.Bottom, source.height_)};
  const auto inLeft = static_cast<int32_t>(k.SrcLeft) - rect.Left;
  const auto inTop = static_cast<int32_t>(k.SrcTop) - rect.Top;
  if (rows) {
    blit::CopyUncoveredRows(c, *rows, inLeft, inTop, left, top, cover);
  } else if (!transparent) {
    blit::CopyUncovered(c, left, top, cover);
  } else {
    // Through the source's run stream when it has a current one for the rectangle (made by
    // PrepareCopies or an earlier keyed copy), else pixel by pixel against the key.
    const TRunCache* cache = source.runs_.get();
    const blit::TRunStream* stream =
        cache && cache->Version == source.version_ && cache->Key == source.colorKey_ &&
                !source.locked_
            ? cache->Find(rect)
            : nullptr;
    if (stream)
      blit::CopyUncoveredStream(c, source.colorKey_, *stream, inLeft, inTop, left, top, cover);
    else
      blit::CopyUncoveredKeyed(c, source.colorKey_, left, top, cover);
  }
  NoteDrawnOnto();
}

}  // namespace vd
