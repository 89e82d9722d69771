// Blit: the pixel loops behind TDirectDrawSurface::Draw and Fill.
//
// Each operation has a scalar reference form (plain loops, one pixel at a time) and the
// form Draw uses, which may take a faster path chosen once from the processor's features.
// Both give the same bytes; the tests compare them on random surfaces and rectangles.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vd::blit {

// A rectangle copy already clipped: `width` x `height` pixels of `bytesPerPixel` (1 to 4)
// bytes from `src` to `dst`, rows `srcPitch` and `dstPitch` bytes apart. The two areas
// must not overlap.
struct TCopy {
  const uint8_t* src = nullptr;  // top-left source pixel (not owned)
  int32_t srcPitch = 0;          // bytes from one source row to the next
  uint8_t* dst = nullptr;        // top-left destination pixel (not owned)
  int32_t dstPitch = 0;          // bytes from one destination row to the next
  int32_t width = 0;             // pixels per row, 0 or more
  int32_t height = 0;            // rows; nothing is copied when 0 or less
  int32_t bytesPerPixel = 2;     // 1 to 4
};

// Columns [Begin, End) of one row.
struct TRun {
  int32_t Begin = 0, End = 0;  // first column, and the column after the last
};

// Where a keyed picture's opaque pixels are, row by row: the runs of row y are
// Runs[Rows[y]] to Runs[Rows[y + 1] - 1], left to right, each a stretch of pixels other
// than the key. A row whose runs are too short to pay for one copy each (speckled
// pictures) is Mixed: it has one run from its first opaque pixel to its last, copied pixel
// by pixel against the key.
struct TRunTable {
  std::vector<uint32_t> Rows;  // height + 1 entries, Rows[0] = 0, rising
  std::vector<TRun> Runs;      // every row's runs, row 0's first
  std::vector<uint8_t> Mixed;  // one per row: 1 when the row's one run is copied per pixel
};

// Replaces `table` by the runs of `height` rows of `width` pixels at `src` (rows `pitch`
// bytes apart) that differ from `key`; only the key's low bytesPerPixel bytes count.
void FindRuns(const uint8_t* src, int32_t pitch, int32_t width, int32_t height,
              int32_t bytesPerPixel, uint32_t key, TRunTable& table);

// A keyed rectangle's opaque pixels in one stream, read once from start to end by the
// copy: row after row, each row's spans left to right, each span a 32-bit header (the
// first column in bits 0-15, the pixel count in bits 16-30, bit 31 set for a stretch
// copied pixel by pixel against the key, as Mixed rows are) followed by the span's
// pixels, padded to 4 bytes. Holds rectangles up to kMaxStreamWidth pixels wide.
struct TRunStream {
  // The widest rectangle a stream holds: spans keep 15-bit counts and 16-bit columns.
  static constexpr int32_t kMaxStreamWidth = 0x7FFF;
  int32_t Width = 0, Height = 0;  // the rectangle's size in pixels
  int32_t BytesPerPixel = 2;      // 1 to 4
  bool Opaque = false;            // every pixel differs from the key (one whole span a row)
  std::vector<uint32_t> Rows;     // height + 1 byte offsets into Data, Rows[0] = 0, rising
  std::vector<uint8_t> Data;      // the spans, row 0's first
  // Bytes of memory the stream holds (its buffers' capacities).
  size_t Bytes() const { return Rows.capacity() * sizeof(uint32_t) + Data.capacity(); }
};

// Replaces `stream` by the opaque spans of `width` x `height` pixels at `src` (rows
// `pitch` bytes apart, width at most kMaxStreamWidth) that differ from `key`, split into
// runs as FindRuns splits them; only the key's low bytesPerPixel bytes count.
void MakeRunStream(const uint8_t* src, int32_t pitch, int32_t width, int32_t height,
                   int32_t bytesPerPixel, uint32_t key, TRunStream& stream);

// Copies every pixel of the rectangle `c` describes.
void CopyOpaque(const TCopy& c);
// How copies of one tile lie in a destination's rows (CopyOpaqueTiles): side by side, the
// first and the last possibly cut by the left and right edges, and stacked when TileRows is
// above 0. Columns and rows are the tile's pixels.
struct TTiling {
  int32_t Head = 0;      // first the tile's last Head columns (0 to its width - 1)
  int32_t Count = 1;     // then Count whole tiles side by side, 0 or more
  int32_t Tail = 0;      // then the tile's first Tail columns (0 to its width - 1)
  int32_t TileRows = 0;  // above 0: destination row y takes tile row (FirstRow + y) mod TileRows
  int32_t FirstRow = 0;  // 0 to TileRows - 1
};

// Copies the tile `c` describes (c.width pixels wide, its rows c.srcPitch apart from c.src)
// to c.height destination rows from c.dst as `t` lays it out: row y takes tile row y, or
// with stacking the one `t` says. Row by row, as the destination lies. The destination must
// not overlap the tile.
void CopyOpaqueTiles(const TCopy& c, const TTiling& t);
// Copies the pixels that differ from `key` (compared as whole pixel values, least
// significant byte first; bits above the pixel's size are ignored).
void CopyKeyed(const TCopy& c, uint32_t key);
// The same copy, of a source whose runs `table` holds (made by FindRuns from the same
// pixels and key): the copy's rows are the table's rows from `top`, its columns the table's
// from `left`; only the opaque runs are written, with block copies, Mixed rows pixel by
// pixel. The reference path ignores the table and does CopyKeyedScalar.
void CopyKeyedRuns(const TCopy& c, uint32_t key, const TRunTable& table, int32_t left, int32_t top);
// The same copy from a stream (made by MakeRunStream from the same pixels and key): the
// copy's rows are the stream's from `top`, its columns the stream's from `left`; a copy of
// the whole stream rectangle takes a loop without clipping. The reference path ignores
// the stream and does CopyKeyedScalar.
void CopyKeyedStream(const TCopy& c, uint32_t key, const TRunStream& stream, int32_t left,
                     int32_t top);
// Fills `width` x `height` pixels at `dst` (rows `pitch` bytes apart) with the low
// `bytesPerPixel` bytes of `pixel`, least significant first.
void FillRect(uint8_t* dst, int32_t pitch, int32_t width, int32_t height, int32_t bytesPerPixel,
              uint32_t pixel);

// The reference forms of CopyOpaque, CopyOpaqueTiles, CopyKeyed and FillRect: plain loops,
// one pixel (or for the opaque copies one row) at a time, whatever path is forced.
void CopyOpaqueScalar(const TCopy& c);
void CopyOpaqueTilesScalar(const TCopy& c, const TTiling& t);
void CopyKeyedScalar(const TCopy& c, uint32_t key);
void FillRectScalar(uint8_t* dst, int32_t pitch, int32_t width, int32_t height,
                    int32_t bytesPerPixel, uint32_t pixel);

// The paths the fast forms can take: the one chosen for this processor (keyed copies in
// AVX2 where it has it, the rest on the baseline), the SSE2 baseline (the portable vector
// loops on other processors), or the reference loops.
enum class TBlitPath { Chosen, Baseline, Scalar };
// Sends the fast forms down `path` for the whole process (for tests and benchmarks; Chosen
// at start). Not synchronised: call it while no copy runs.
void ForcePath(TBlitPath path);
// The path the fast forms take now: "avx2", "sse2" (the baseline, on any processor) or
// "scalar".
const char* ActivePath();

}  // namespace vd::blit
