// BlitCover: copies that write only the destination pixels no earlier copy has written.
//
// A frame of opaque copies (keyed or not) drawn back to front gives each pixel the topmost
// copy's pixel. Drawn front to back instead, each copy writes only where nothing is yet
// (and marks what it writes), so a pixel is written once however deep the pile, and a copy
// whose whole rectangle is written already is skipped after a few word tests. Pixels no
// copy writes keep what the destination held: the frame is the same, bit for bit.
#pragma once

#include <cstdint>
#include <vector>

#include "valdrune/graphics/Blit.h"

namespace vd::blit {

// What a front-to-back pass over rows [Top, Bottom) of a destination Width pixels wide has
// written: a bit per pixel (a byte for each eight columns from column 0, so small that a
// frame's worth stays in the processor's caches), and a bit per tile of 8 x 8 pixels (tile
// rows counted from Top) set once all of it is written. Kept between frames so that its
// memory is reused; Reset starts a frame. A cache line of its own: the coverages of the
// bands a frame is drawn in by several threads lie side by side.
class alignas(64) TCoverage {
 public:
  // The side of a tile in pixels.
  static constexpr int32_t kTile = 8;

  // Nothing written, over rows [top, bottom) of a destination `width` pixels wide (a width
  // or a height of 0 or less covers nothing, and is Full at once).
  void Reset(int32_t width, int32_t top, int32_t bottom);

  // What Reset gave: the width (0 when nothing is covered) and the rows.
  int32_t Width() const { return width_; }
  int32_t Top() const { return top_; }
  int32_t Bottom() const { return bottom_; }
  // Whether pixel (x, y) of the destination has been written; false outside the rows.
  bool Covered(int32_t x, int32_t y) const {
    return x >= 0 && x < width_ && y >= top_ && y < bottom_ &&
           (mask_[static_cast<size_t>(y - top_) * pitch_ + static_cast<size_t>(x >> 3)] >>
            (x & 7) & 1) != 0;
  }
  // Whether every tile that [left, right) x [top, bottom) touches is full, so that no pixel
  // of it may be written any more. The rectangle must be non-empty and inside the rows.
  bool TilesFull(int32_t left, int32_t top, int32_t right, int32_t bottom) const {
    const int32_t c0 = left >> 3, c1 = (right - 1) >> 3;
    const int32_t w0 = c0 >> 6, w1 = c1 >> 6;
    const uint64_t first = ~uint64_t{0} << (c0 & 63), last = ~uint64_t{0} >> (63 - (c1 & 63));
    const uint64_t* row = bits_.data() + static_cast<size_t>((top - top_) >> 3) * words_;
    const uint64_t* end =
        bits_.data() + static_cast<size_t>(((bottom - 1 - top_) >> 3) + 1) * words_;
    for (; row != end; row += words_) {
      if (w0 == w1) {
        if ((row[w0] & (first & last)) != (first & last)) return false;
        continue;
      }
      if ((row[w0] & first) != first || (row[w1] & last) != last) return false;
      for (int32_t w = w0 + 1; w < w1; ++w)
        if (row[w] != ~uint64_t{0}) return false;
    }
    return true;
  }
  // True once every pixel of the rows has been written: nothing more can be.
  bool Full() const { return full_ == tiles_; }

  // The mask of row y (Top <= y < Bottom): bit x & 7 of byte x >> 3 for column x; eight
  // bytes more may be read and written back past the row's last.
  uint8_t* MaskRow(int32_t y) { return mask_.data() + static_cast<size_t>(y - top_) * pitch_; }
  // Bytes from one row's mask to the next.
  size_t MaskPitch() const { return pitch_; }
  // Marks full the tiles under [left, right) x [top, bottom) (inside the rows, non-empty)
  // whose pixels are now all written: what the copies call after writing there.
  void Settle(int32_t left, int32_t top, int32_t right, int32_t bottom);
  // The same for the tiles of row y's tile row from tile column `col` whose byte in
  // `written` (a byte per tile column, from `col`) is not 0.
  void SettleRow(int32_t y, int32_t col, uint64_t written);

 private:
  int32_t width_ = 0, top_ = 0, bottom_ = 0;
  size_t pitch_ = 0, tileCols_ = 0, words_ = 0;
  int32_t full_ = 0, tiles_ = 0;
  uint64_t TileRowWord(int32_t tileRow, int32_t col) const;
  void MarkFull(int32_t tileRow, int32_t col, uint32_t full);
  // Rows pitch_ bytes apart, as many as the tile rows hold; the bits of pixels past the
  // width or the last row are set, so that a tile is full when its eight bytes all are.
  std::vector<uint8_t> mask_;
  std::vector<uint64_t> bits_;  // tile rows of words_
};

// The copy `c` (clipped; the areas must not overlap) whose top-left pixel is column x, row y
// of `cover`'s destination (c.dst points at it; the copy lies inside the cover's rows and
// width), writing only the pixels not written yet and marking those it writes: every
// source pixel (CopyUncovered), those that differ from `key` (CopyUncoveredKeyed, compared
// as CopyKeyed compares), or those of a stream (CopyUncoveredStream, with the stream's rows
// from `top` and columns from `left`, as CopyKeyedStream takes them). Pixels of the
// destination outside the copy are neither read nor written.
void CopyUncovered(const TCopy& c, int32_t x, int32_t y, TCoverage& cover);
void CopyUncoveredKeyed(const TCopy& c, uint32_t key, int32_t x, int32_t y, TCoverage& cover);
void CopyUncoveredStream(const TCopy& c, uint32_t key, const TRunStream& stream, int32_t left,
                         int32_t top, int32_t x, int32_t y, TCoverage& cover);
// Which pixels of a source rectangle at most kMaxWidth pixels wide a copy writes: a word a
// row, bit i for column i (every pixel of an opaque copy, those that differ from the key of
// a keyed one). A copy through them tests a whole row of the coverage at once and copies
// what it still lacks in runs.
struct TOpaqueRows {
  // The widest rectangle: its bits and those of the coverage under it, shifted to a group
  // of eight columns, fit one word.
  static constexpr int32_t kMaxWidth = 56;
  // The rectangle's size in pixels.
  int32_t Width = 0, Height = 0;
  // The bits set: the pixels a whole copy writes.
  int64_t Pixels = 0;
  // A word per row, row 0 first.
  std::vector<uint64_t> Rows;
};
// Replaces `rows` by those of `width` x `height` pixels at `src` (rows `pitch` bytes apart,
// width at most kMaxWidth): all of them, or with `keyed` those that differ from `key` (its
// low bytesPerPixel bytes).
void MakeOpaqueRows(const uint8_t* src, int32_t pitch, int32_t width, int32_t height,
                    int32_t bytesPerPixel, bool keyed, uint32_t key, TOpaqueRows& rows);
// The copy `c`, as CopyUncovered places it, of the pixels `rows` (made from the same source
// pixels) names: the copy's rows are those of `rows` from `top`, its columns from `left`.
// Gives what the reference gives for the same pixels, keyed or not as `rows` was made.
void CopyUncoveredRows(const TCopy& c, const TOpaqueRows& rows, int32_t left, int32_t top,
                       int32_t x, int32_t y, TCoverage& cover);
// The reference form of all four: pixel by pixel, every one (`keyed` false) or those that
// differ from `key`. The stream's copy gives what this gives keyed, for the stream's pixels.
void CopyUncoveredScalar(const TCopy& c, bool keyed, uint32_t key, int32_t x, int32_t y,
                         TCoverage& cover);

// Sends the four copies down `path` for the whole process (for tests and benchmarks;
// Chosen at start: AVX2 where the processor has it, else the SSE2 baseline). Not
// synchronised: call it while no copy runs.
void ForceCoverPath(TBlitPath path);
// The path they take now: "avx2", "sse2" or "scalar".
const char* ActiveCoverPath();

}  // namespace vd::blit
