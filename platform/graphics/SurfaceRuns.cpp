// Keyed copies from a surface, through the streams and the table of its opaque runs.
#include "SurfaceRuns.h"

#include <memory>

namespace vd {

namespace {

size_t HashOf(const TRect& r) {
  uint32_t h =
      static_cast<uint32_t>(r.Left) * 0x9E3779B1u ^ static_cast<uint32_t>(r.Top) * 0x85EBCA77u ^
      static_cast<uint32_t>(r.Right) * 0xC2B2AE3Du ^ static_cast<uint32_t>(r.Bottom) * 0x27D4EB2Fu;
  return h ^ (h >> 15);
}

}  // namespace

const blit::TRunStream* TDirectDrawSurface::TRunCache::Find(const TRect& rect) const {
  if (Slots.empty()) return nullptr;
  const size_t mask = Slots.size() - 1;
  for (size_t i = HashOf(rect) & mask;; i = (i + 1) & mask) {
    const int32_t e = Slots[i];
    if (e < 0) return nullptr;
    if (Entries[static_cast<size_t>(e)].Rect == rect)
      return &Entries[static_cast<size_t>(e)].Stream;
  }
}

void TDirectDrawSurface::TRunCache::Reset(uint64_t version, uint32_t key) {
  Version = version;
  Key = key;
  Entries.clear();  // frees the streams
  Slots.clear();
  Bytes = 0;
  Full = false;
  TableMade = false;  // the table keeps its memory, which it will take again
}

const blit::TRunStream* TDirectDrawSurface::TRunCache::Add(const TDirectDrawSurface& surface,
                                                           const TRect& rect, size_t budget) {
  // Each entry also costs its place in Entries and two slots (the index is at most half full).
  constexpr size_t kEntryBytes = sizeof(TEntry) + 2 * sizeof(int32_t);
  if (Full) return nullptr;
  const int32_t bpp = surface.BytesPerPixel();
  blit::TRunStream stream;
  blit::MakeRunStream(surface.ScanLine(rect.Top) + static_cast<size_t>(rect.Left) * bpp,
                      surface.pitch_, rect.Width(), rect.Height(), bpp, surface.colorKey_, stream);
  if (Bytes + kEntryBytes + stream.Bytes() > budget) {
    Full = true;  // the rest go through the table, without making streams to throw away
    return nullptr;
  }
  Bytes += kEntryBytes + stream.Bytes();
  Entries.push_back(TEntry{rect, std::move(stream)});
  if (Entries.size() * 2 > Slots.size()) {
    Slots.assign(std::max<size_t>(16, Slots.size() * 2), -1);
    for (size_t e = 0; e < Entries.size(); ++e) {
      size_t i = HashOf(Entries[e].Rect) & (Slots.size() - 1);
      while (Slots[i] >= 0) i = (i + 1) & (Slots.size() - 1);
      Slots[i] = static_cast<int32_t>(e);
    }
  } else {
    size_t i = HashOf(rect) & (Slots.size() - 1);
    while (Slots[i] >= 0) i = (i + 1) & (Slots.size() - 1);
    Slots[i] = static_cast<int32_t>(Entries.size() - 1);
  }
  return &Entries.back().Stream;
}

void TDirectDrawSurface::CopyKeyedTo(const blit::TCopy& c, const TRect& rect, int32_t left,
                                     int32_t top) const {
  if (!runs_) runs_ = std::make_unique<TRunCache>();
  TRunCache& cache = *runs_;
  if (cache.Version != version_ || cache.Key != colorKey_) cache.Reset(version_, colorKey_);
  const blit::TRunStream* stream = cache.Find(rect);
  if (!stream && rect.Width() <= blit::TRunStream::kMaxStreamWidth) {
    // Twice the pixels: room for every pattern of a sheet, with their headers.
    const size_t budget = 2 * pixels_.size() + (size_t{4} << 10);
    stream = cache.Add(*this, rect, budget);
  }
  if (stream) {
    blit::CopyKeyedStream(c, colorKey_, *stream, left - rect.Left, top - rect.Top);
    return;
  }
  if (!cache.TableMade) {
    blit::FindRuns(pixels_.data(), pitch_, width_, height_, BytesPerPixel(), colorKey_,
                   cache.Table);
    cache.TableMade = true;
  }
  blit::CopyKeyedRuns(c, colorKey_, cache.Table, left, top);
}

}  // namespace vd
