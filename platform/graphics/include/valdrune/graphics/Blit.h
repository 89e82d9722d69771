// Blit: the pixel loops behind TDirectDrawSurface::Draw and Fill.
//
// Each operation has a scalar reference form (plain loops, one pixel at a time) and the
// form Draw uses, which may take a faster path chosen once from the processor's features.
// Both give the same bytes; the tests compare them on random surfaces and rectangles.
#pragma once

#include <cstdint>

namespace vd::blit {

// The columns [Begin, End) of one row of a keyed copy, counted from the copy's left edge,
// outside which every source pixel is the key.
struct TRowSpan {
  int32_t Begin = 0, End = 0;
};

// A rectangle copy already clipped: `width` x `height` pixels of `bytesPerPixel` (1 to 4)
// bytes from `src` to `dst`, rows `srcPitch` and `dstPitch` bytes apart. The two areas
// must not overlap. A keyed copy may be given `spans` (one per row of the copy) and then
// leaves out the columns outside them.
struct TCopy {
  const uint8_t* src = nullptr;
  int32_t srcPitch = 0;
  uint8_t* dst = nullptr;
  int32_t dstPitch = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t bytesPerPixel = 2;
  const TRowSpan* spans = nullptr;
};

// The spans of `height` rows of `width` pixels at `src` (rows `pitch` bytes apart): each
// holds every pixel of its row other than `key` and is widened, where the row has room, to
// whole 32-byte chunks (the widths the fast copy takes best); an all-key row gets an empty
// span.
void FindSpans(const uint8_t* src, int32_t pitch, int32_t width, int32_t height,
               int32_t bytesPerPixel, uint32_t key, TRowSpan* spans);

// Copies every pixel.
void CopyOpaque(const TCopy& c);
// Copies the pixels that differ from `key` (compared as whole pixel values, least
// significant byte first; bits above the pixel's size are ignored). The reference form
// ignores spans.
void CopyKeyed(const TCopy& c, uint32_t key);
// Fills `width` x `height` pixels at `dst` with `pixel`.
void FillRect(uint8_t* dst, int32_t pitch, int32_t width, int32_t height, int32_t bytesPerPixel,
              uint32_t pixel);

// The reference forms.
void CopyOpaqueScalar(const TCopy& c);
void CopyKeyedScalar(const TCopy& c, uint32_t key);
void FillRectScalar(uint8_t* dst, int32_t pitch, int32_t width, int32_t height,
                    int32_t bytesPerPixel, uint32_t pixel);

// The paths the fast forms can take: the one chosen for this processor (AVX2 where it has
// it, else the SSE2 baseline), the baseline, or the reference loops.
enum class TBlitPath { Chosen, Baseline, Scalar };
// Sends the fast forms down `path` (for tests and benchmarks; Chosen at start).
void ForcePath(TBlitPath path);
// The path the fast forms take now: "avx2", "sse2" or "scalar".
const char* ActivePath();

}  // namespace vd::blit
