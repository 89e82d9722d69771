// What a surface keeps of its opaque runs for keyed copies, and the copies that make it.
#include "SurfaceRuns.h"

#include <memory>

namespace vd {

void TDirectDrawSurface::TRunCache::Reset(uint64_t version, uint32_t key) {
  Version = version;
  Key = key;
  Streams.clear();  // frees them
  Slots.clear();
  Bytes = 0;
  Full = false;
  TableMade = false;  // the table keeps its memory, which it will take again
}

const blit::TRunStream* TDirectDrawSurface::TRunCache::Add(const TDirectDrawSurface& surface,
                                                           const TRect& rect, size_t budget) {
  // Each stream also costs its pointer and two slots of the index.
  constexpr size_t kEntryBytes = sizeof(blit::TRunStream) + sizeof(Streams[0]) + 2 * sizeof(TSlot);
  if (Full) return nullptr;
  const int32_t bpp = surface.BytesPerPixel();
  auto stream = std::make_unique<blit::TRunStream>();
  blit::MakeRunStream(surface.ScanLine(rect.Top) + static_cast<size_t>(rect.Left) * bpp,
                      surface.pitch_, rect.Width(), rect.Height(), bpp, surface.colorKey_, *stream);
  if (Bytes + kEntryBytes + stream->Bytes() > budget) {
    Full = true;  // the rest go through the table, without making streams to throw away
    return nullptr;
  }
  Bytes += kEntryBytes + stream->Bytes();
  Streams.push_back(std::move(stream));
  const auto place = [this](const TRect& r, const blit::TRunStream* s) {
    const size_t mask = Slots.size() - 1;
    size_t i = HashOf(r) & mask;
    while (Slots[i].Stream) i = (i + 1) & mask;
    Slots[i] = TSlot{r, s};
  };
  if (Streams.size() * 2 > Slots.size()) {
    // A larger index: every stream placed again.
    std::vector<TSlot> old(std::max<size_t>(16, Slots.size() * 2));
    old.swap(Slots);
    for (const TSlot& slot : old)
      if (slot.Stream) place(slot.Rect, slot.Stream);
  }
  place(rect, Streams.back().get());
  return Streams.back().get();
}

const blit::TRunStream* TDirectDrawSurface::TRunCache::Prepare(const TDirectDrawSurface& surface,
                                                               const TRect& rect) {
  if (!surface.runs_) surface.runs_ = std::make_unique<TRunCache>();
  TRunCache& cache = *surface.runs_;
  if (cache.Version != surface.version_ || cache.Key != surface.colorKey_)
    cache.Reset(surface.version_, surface.colorKey_);
  const blit::TRunStream* stream = cache.Find(rect);
  if (!stream && rect.Width() <= blit::TRunStream::kMaxStreamWidth) {
    // Twice the pixels: room for every pattern of a sheet, with their headers.
    const size_t budget = 2 * surface.pixels_.size() + (size_t{4} << 10);
    stream = cache.Add(surface, rect, budget);
  }
  if (!stream && !cache.TableMade) {
    blit::FindRuns(surface.pixels_.data(), surface.pitch_, surface.width_, surface.height_,
                   surface.BytesPerPixel(), surface.colorKey_, cache.Table);
    cache.TableMade = true;
  }
  return stream;
}

void TDirectDrawSurface::TRunCache::Copy(const TDirectDrawSurface& surface, const blit::TCopy& c,
                                         const TRect& rect, int32_t left, int32_t top) {
  if (surface.locked_) {
    // Its pixels may change under the lock at any time: nothing made of them would hold.
    blit::CopyKeyed(c, surface.colorKey_);
    return;
  }
  if (const blit::TRunStream* stream = Prepare(surface, rect)) {
    blit::CopyKeyedStream(c, surface.colorKey_, *stream, left - rect.Left, top - rect.Top);
    return;
  }
  blit::CopyKeyedRuns(c, surface.colorKey_, surface.runs_->Table, left, top);
}

}  // namespace vd
