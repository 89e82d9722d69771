// Asking for sprites ahead of the passes that read them.
//
// A pass over a large tree reads each sprite through a pointer, from memory laid out by the
// allocator (creation order) or scattered by Z (drawing order): each sprite is a cache
// miss unless it was asked for earlier. The distances below are counts of sprites, not
// bytes, so they do not depend on how the allocator places them.
#pragma once

#include <cstddef>

#include "valdrune/sprite/DXSprite.h"

namespace vd::sprite_detail {

// How many sprites ahead a pass asks for the next one: a miss to memory (about 100 ns)
// covers the work of some ten to twenty sprites in the passes' loops (5 to 10 ns each).
constexpr size_t kPrefetchAhead = 16;
// Lists shorter than this have their sprites in the cache already, at least after the
// first frame: asking for them again would only cost time.
constexpr size_t kPrefetchFrom = 8192;

// Brings in the cache lines of a sprite that the passes read: an image sprite (the common
// child) may straddle three lines, so its first line, the one after it and the one holding
// its last byte.
inline void PrefetchSprite(const TSprite* s) {
  const char* p = reinterpret_cast<const char*>(s);
  __builtin_prefetch(p);
  __builtin_prefetch(p + 64);
  __builtin_prefetch(p + sizeof(TImageSprite) - 1);
}

// The lines that the movement pass reads of the common child, an image sprite: its flags
// (Movable and the state) and its animation (up to AnimSpeed). Only addresses are formed:
// nothing is read before it has come in.
inline void PrefetchForMove(const TSprite* s) {
  const auto* image = static_cast<const TImageSprite*>(s);
  __builtin_prefetch(&image->Movable);
  __builtin_prefetch(&image->AnimSpeed);
}

}  // namespace vd::sprite_detail
