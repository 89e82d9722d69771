// What a surface keeps between keyed copies from it: where its opaque pixels are.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "valdrune/graphics/Blit.h"
#include "valdrune/graphics/Surface.h"

namespace vd {

// Keyed copies write only the source's opaque pixels. Each source rectangle drawn keyed
// (mostly a pattern of a sheet) gets a stream of its runs and pixels on its first keyed
// copy; once the streams hold their budget of memory, other rectangles copy through one
// table of runs for the whole surface. All of it is dropped when the pixels (a lock,
// writable access, a copy or fill onto the surface) or the key changed since, and made
// again as copies need it: a surface that changes every frame holds one frame's worth.
// While the surface is locked none of it is used or made.
struct TDirectDrawSurface::TRunCache {
  // A place of the index: a rectangle and its stream, or no stream when free.
  struct TSlot {
    TRect Rect;
    const blit::TRunStream* Stream = nullptr;
  };

  // Forgets what was made for other pixels or another key (freeing the streams) and
  // starts again for the surface's `version` and `key`.
  void Reset(uint64_t version, uint32_t key);
  // The stream of `rect`, or nullptr when none was made.
  const blit::TRunStream* Find(const TRect& rect) const {
    if (Slots.empty()) return nullptr;
    const size_t mask = Slots.size() - 1;
    for (size_t i = HashOf(rect) & mask;; i = (i + 1) & mask) {
      const TSlot& slot = Slots[i];
      if (!slot.Stream || slot.Rect == rect) return slot.Stream;
    }
  }
  // Makes the stream of `rect` (inside `surface`, at most kMaxStreamWidth wide) and answers
  // it; nullptr once a stream would have taken the streams past `budget` bytes.
  const blit::TRunStream* Add(const TDirectDrawSurface& surface, const TRect& rect, size_t budget);

  // The keyed copy of `c` from `surface` (see CopyKeyedTo) when what it needs is not made
  // yet or no stream holds `rect`: makes the cache, a stream or the table, and copies.
  static void Copy(const TDirectDrawSurface& surface, const blit::TCopy& c, const TRect& rect,
                   int32_t left, int32_t top);
  // Makes what a keyed copy of `rect` (inside `surface`) needs, without copying; answers
  // the stream, or nullptr when the copy goes through the table.
  static const blit::TRunStream* Prepare(const TDirectDrawSurface& surface, const TRect& rect);

  static size_t HashOf(const TRect& r) {
    const uint32_t h = static_cast<uint32_t>(r.Left) * 0x9E3779B1u ^
                       static_cast<uint32_t>(r.Top) * 0x85EBCA77u ^
                       static_cast<uint32_t>(r.Right) * 0xC2B2AE3Du ^
                       static_cast<uint32_t>(r.Bottom) * 0x27D4EB2Fu;
    return h ^ (h >> 15);
  }

  uint64_t Version = ~uint64_t{0};  // the surface's version_ and key these were made for
  uint32_t Key = 0;
  std::vector<std::unique_ptr<blit::TRunStream>> Streams;  // in the order they were made
  std::vector<TSlot> Slots;  // open addressing on the rectangle, at most half full
  size_t Bytes = 0;          // what the streams and their index take
  bool Full = false;         // a stream was refused: no more are made
  bool TableMade = false;
  blit::TRunTable Table;  // for rectangles without a stream
};

}  // namespace vd
