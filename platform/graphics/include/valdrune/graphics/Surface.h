// Surface: the software drawing surface that displays, image lists and sprites draw on.
//
// Pixel formats of 8 bits (palette index), 16 bits (5-6-5 and 5-5-5), 24 bits (blue, green,
// red bytes) and 32 bits (blue, green, red, unused). A surface has a source colour key
// (low and high value equal), can be locked for direct pixel access, copies rectangles
// onto another surface with or without the key (clipped as below), mixes them in with an
// alpha or additively (DrawBlend), fills, and is made from a rectangle of a picture with
// the picture's colours converted to its format.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "valdrune/core/SysUtils.h"
#include "valdrune/core/Types.h"
#include "valdrune/graphics/Blit.h"
#include "valdrune/graphics/BlitBlend.h"

namespace vd {

class TGraphic;
class TDirectDrawSurfaceCanvas;
// The display a surface belongs to, held only as an opaque back-reference.
class TCustomDXDraw;

// A surface's pixel format: an 8-bit palette index, 16-bit words of 5-5-5 (top bit unused) or
// 5-6-5 with red highest, 3 bytes blue-green-red, 4 bytes blue-green-red-unused, or 4 bytes
// blue-green-red-alpha (straight alpha, 0 transparent to 255 opaque: pictures with
// per-pixel alpha, drawn with DrawBlend).
enum class TSurfacePixelFormat { Indexed8, RGB555, RGB565, RGB888, XRGB8888, ARGB8888 };

// Bits per pixel of a format (8, 16, 24 or 32).
int32_t BitCountOf(TSurfacePixelFormat format);
// Bytes per pixel of a format (1 to 4).
int32_t BytesPerPixelOf(TSurfacePixelFormat format);

// The palette 8-bit surfaces start with: a 6 x 6 x 6 colour cube (index r*36 + g*6 + b,
// channel levels 0, 51, ..., 255), then 40 greys between the cube's own.
const std::vector<uint32_t>& DefaultPalette();

// What a lock gives: the address of the locked rectangle's top-left pixel, the distance in
// bytes between rows, the bits per pixel and the source colour key.
struct TLockInfo {
  uint8_t* Bits = nullptr;  // the rectangle's top-left pixel (the surface's memory)
  int32_t Pitch = 0;        // bytes from one row to the next
  int32_t BitCount = 0;     // 8, 16, 24 or 32
  uint32_t ColorKey = 0;    // the surface's colour key at the time of the lock
};

class TDirectDrawSurface;
namespace blit {
class TCoverage;
struct TOpaqueRows;
}

// One copy of a batch (TDirectDrawSurface::DrawBatch): `SrcRect` of `Source` (not owned)
// with its top-left corner at (X, Y) of the destination.
struct TSurfaceCopy {
  const TDirectDrawSurface* Source = nullptr;  // what is copied from; none draws nothing
  TRect SrcRect;                               // the rectangle of Source
  int32_t X = 0, Y = 0;                        // where its top-left corner goes
};

// A rectangle of pixels in one format, owned by the surface; not copyable.
class TDirectDrawSurface {
 public:
  // A surface of no size, format RGB565, palette DefaultPalette(), on `dxdraw` (not owned;
  // may be none: surfaces work without a display).
  explicit TDirectDrawSurface(TCustomDXDraw* dxdraw = nullptr);
  // Frees the pixels (giving video memory back) and the canvas.
  ~TDirectDrawSurface();
  TDirectDrawSurface(const TDirectDrawSurface&) = delete;
  TDirectDrawSurface& operator=(const TDirectDrawSurface&) = delete;

  // Gives the surface a size and format, dropping its pixels and any lock; the new pixels
  // start zeroed. A width or height of 0 or less makes the surface hold nothing. With
  // `systemMemory` the pixels count as system memory; otherwise they take their bytes from
  // the video-memory budget when it has room, else count as system memory. Raises
  // EDirectDrawSurfaceError "Surface cannot be made" when the pixels would take more than
  // MaxSurfaceBytes or cannot be allocated; the surface is then empty.
  void SetSize(int32_t width, int32_t height, TSurfacePixelFormat format,
               bool systemMemory = false);

  // Size in pixels (0 when empty), bytes per row (a multiple of 4), and the format's bits
  // (8 to 32) and bytes (1 to 4) per pixel.
  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  int32_t Pitch() const { return pitch_; }
  int32_t BitCount() const { return BitCountOf(format_); }
  int32_t BytesPerPixel() const { return BytesPerPixelOf(format_); }
  // True when the surface has no pixels (a width or height of 0 or less was asked for).
  bool Empty() const { return width_ <= 0 || height_ <= 0; }
  // The format SetSize last gave (RGB565 before the first SetSize).
  TSurfacePixelFormat PixelFormat() const { return format_; }
  // True when the pixels count as system memory (asked for, or the video budget was short);
  // false when they hold part of the video-memory budget.
  bool IsSystemMemory() const { return systemMemory_; }
  // The display given at construction (not owned), or none.
  TCustomDXDraw* DXDraw() const { return dxdraw_; }

  // The source colour key: the pixel value (in this surface's format; bits above its size
  // ignored) that keyed copies from this surface leave out. 0 at first.
  uint32_t ColorKey() const { return colorKey_; }
  void SetColorKey(uint32_t key) { colorKey_ = key; }

  // The palette of an 8-bit surface: 256 entries of 0x00RRGGBB (DefaultPalette() at
  // first). Entries beyond the vector's size count as absent.
  std::vector<uint32_t>& Palette() { return palette_; }
  const std::vector<uint32_t>& Palette() const { return palette_; }

  // The pixel value of the colour (red, green, blue, 0..255) in this surface's format: 5-
  // and 6-bit channels keep their top bits; for 8-bit surfaces the index of the nearest
  // palette entry (squared distance, lowest index among equals; 0 with no palette); for
  // ARGB8888 the colour opaque (alpha 255). Picture pixels copied in convert the same way.
  uint32_t ConvertRGB(uint8_t r, uint8_t g, uint8_t b) const;
  // The colour of a pixel value in this surface's format, as 0x00RRGGBB. 5- and 6-bit
  // channels widen by repeating their top bits (31 -> 255); a palette index outside the
  // palette gives 0.
  uint32_t PixelToRGB(uint32_t pixel) const;
  // Converts `count` colours (0x00RRGGBB) with ConvertRGB and stores them as packed
  // pixels of this surface's format at `dst` (count x BytesPerPixel() bytes).
  void ConvertRGBRow(const uint32_t* rgb, int32_t count, uint8_t* dst) const;

  // Locks `rect` (the whole surface when null) and fills `info`; false when already locked,
  // the surface is empty, or the rectangle is empty or not wholly inside the surface. The
  // lock only marks the surface: drawing and Bits() work while it is held, and keyed copies
  // from it then read its pixels as they are at that moment.
  bool Lock(const TRect* rect, TLockInfo& info);
  // Ends a lock (nothing when not locked); the locked pointer is then invalid.
  void Unlock();
  // True from a successful Lock until Unlock or SetSize.
  bool Locked() const { return locked_; }

  // Copies `srcRect` of `source` with its top-left corner at (x, y), leaving out source
  // pixels equal to the source's colour key when `transparent`. Clipping: nothing when x
  // is greater than this surface's width or y greater than its height; otherwise the
  // destination rectangle is cut to this surface's bounds and the source rectangle to its
  // surface's bounds, each cut moving the matching edge of the other rectangle by the same
  // amount (left and top edges first, then right and bottom); nothing when either ends up
  // empty. Both surfaces must have the same format (otherwise nothing is drawn). `source`
  // may be this surface, overlapping areas too (the source part is read out first).
  // With `clip`, the destination is also cut to that rectangle of this surface (the band a
  // thread draws): the pixels inside it are those the unclipped copy writes, and none
  // outside it is touched. Copies onto disjoint clips of one surface may run on several
  // threads at once when their sources are ready for it (see PrepareCopies) and none of
  // them is this surface.
  void Draw(int32_t x, int32_t y, const TRect& srcRect, const TDirectDrawSurface& source,
            bool transparent, const TRect* clip = nullptr);
  // Draws `count` copies as Draw(X, Y, SrcRect, *Source, transparent, clip) draws them one
  // after another, with the same pixels (a copy without a source draws nothing). Faster
  // for what a tiled background gives: copies of one source rectangle side by side in a
  // row, drawn as one strip when opaque, or keyed from a rectangle without key pixels.
  void DrawBatch(const TSurfaceCopy* copies, size_t count, bool transparent,
                 const TRect* clip = nullptr);
  // Makes now what copies of `srcRect` from this surface would make on their first use
  // (for keyed copies, the rectangle's run stream or the surface's table of runs), so
  // that until the pixels or the key change, copying it only reads this surface and
  // several threads may copy from it at once. Cheap when that is made already.
  void PrepareCopies(const TRect& srcRect, bool transparent) const;
  // Draw for drawing opaque copies front to back (the topmost first): the copy
  // Draw(x, y, srcRect, source, transparent, &band) makes, with `band` the rows and width of
  // `cover` (valdrune/graphics/BlitCover.h; Reset for this surface's width), but writing
  // only the pixels `cover` has not marked, and marking those it writes; nothing at all
  // when the tiles under the clipped rectangle are full. Copies of this kind from the
  // topmost down give each pixel the pixels of the copies drawn with Draw from the bottom
  // up. `rows`, when given, must be what source.OpaqueRows(srcRect, transparent) answered
  // since the source's pixels and key last changed; the copy then goes row by row through
  // them. `source` must not be this surface (nothing is drawn then). Copies with disjoint
  // covers of one surface may run on several threads at once, as Draw's with clips may.
  void DrawUncovered(int32_t x, int32_t y, const TRect& srcRect, const TDirectDrawSurface& source,
                     bool transparent, blit::TCoverage& cover,
                     const blit::TOpaqueRows* rows = nullptr);
  // The opaque rows of `srcRect` (cut to this surface) for DrawUncovered, made now when
  // missing and kept until the pixels or the key change (the answer is valid until then);
  // none for a rectangle that is empty or wider than TOpaqueRows::kMaxWidth, or while
  // locked. Not for several threads at once.
  const blit::TOpaqueRows* OpaqueRows(const TRect& srcRect, bool transparent) const;
  // Mixes `srcRect` of `source` into this surface with its top-left corner at (x, y),
  // clipped as Draw clips, then further to `clip` (destination pixels; null: no further
  // limit), so that a surface drawn in bands gives the pixels of one whole draw. Sources:
  // an ARGB8888 surface (each pixel's alpha times `alpha` / 255; `transparent` and the
  // key play no part), or one of this surface's format (every pixel's alpha is `alpha`,
  // pixels equal to the source's colour key left out when `transparent`). `mode` says how
  // pixels mix (TBlendMode). This surface must be 16 (5-6-5 or 5-5-5), 24 or 32 bits
  // (XRGB8888); other pairs of formats draw nothing. `source` may be this surface.
  void DrawBlend(int32_t x, int32_t y, const TRect& srcRect, const TDirectDrawSurface& source,
                 bool transparent, uint8_t alpha, TBlendMode mode, const TRect* clip = nullptr);
  // Fills `rect` (clipped to the surface; the whole surface when null) with a pixel value in
  // this surface's format (its low BytesPerPixel() bytes).
  void Fill(uint32_t pixel, const TRect* rect = nullptr);
  // The pixel value of a plain TColor in this surface's format (ConvertRGB of its red,
  // green and blue; for the window system's colours use WindowPixel of
  // valdrune/window/Controls.h).
  uint32_t ColorPixel(TColor color) const;
  // Fills `rect` as Fill does, with a plain TColor (ColorPixel).
  void FillColor(TColor color, const TRect* rect = nullptr) { Fill(ColorPixel(color), rect); }

  // Makes this surface a copy of the rectangle `rect` of `graphic` in `format` (placed as
  // SetSize places it): its size is the rectangle's, its pixels the picture's, converted
  // with ConvertRGB (black where the rectangle leaves the picture); in ARGB8888 the
  // picture's colours and alpha (TGraphic::ReadAlphaPixels; transparent black off it). Raises
  // EDirectDrawSurfaceError "Surface cannot be made" as SetSize does, or for a rectangle
  // more than 2^31 - 1 pixels wide or high.
  void LoadFromGraphicRect(const TGraphic& graphic, const TRect& rect, TSurfacePixelFormat format,
                           bool systemMemory);

  // Direct pixel access for tests and tools (no lock needed): the pixel value in this
  // surface's format. Outside the surface Pixel answers 0 and SetPixel does nothing.
  uint32_t Pixel(int32_t x, int32_t y) const;
  void SetPixel(int32_t x, int32_t y, uint32_t pixel);
  // The pixels, writable. Writable access counts as a change of the pixels: write through
  // the pointer before the surface is next drawn from, and ask again for later changes
  // (or hold a Lock, under which the pixels may change at any time).
  uint8_t* Bits() {
    Changed();
    return pixels_.data();
  }
  // The pixels, row after row, Pitch() bytes apart (read only).
  const uint8_t* Bits() const { return pixels_.data(); }
  // The first byte of row `y` (0 <= y < Height(), not checked); writable access as for
  // Bits().
  uint8_t* ScanLine(int32_t y) {
    Changed();
    return Row(y);
  }
  const uint8_t* ScanLine(int32_t y) const {
    return pixels_.data() + static_cast<size_t>(y) * pitch_;
  }

  // The memory model behind placement. Surfaces not asked for in system memory take
  // their bytes from a video-memory budget (64 MiB at start) while it lasts and fall back
  // to system memory after; a surface larger than MaxSurfaceBytes cannot be made at all.
  // Sets the video-memory budget in bytes, shared by all surfaces (surfaces already made
  // keep theirs).
  static void SetVideoMemoryBudget(int64_t bytes);
  // Bytes of the budget not yet taken; 0 when the budget is used up or set below use.
  static int64_t VideoMemoryFree();
  static constexpr int64_t MaxSurfaceBytes = int64_t{256} << 20;  // 256 MiB of rows

  // The text canvas drawn on this surface (created when first asked for, owned by the
  // surface, kept across SetSize). Text drawing lives in the text library, which defines
  // this function: link it to call it.
  TDirectDrawSurfaceCanvas& Canvas();
  // The canvas when one has been made, else nullptr.
  TDirectDrawSurfaceCanvas* CanvasIfMade() const { return canvas_.get(); }

 private:
  struct TRunCache;
  struct TOpaqueCache;
  void Clear();
  // Row `y` for this class's own writes, which call Changed() once they are done.
  uint8_t* Row(int32_t y) { return pixels_.data() + static_cast<size_t>(y) * pitch_; }
  // Marks the pixels changed: what was made of their runs before is not used again. The one
  // step of invalidation, taken after each write (and on handing out writable access).
  void Changed() { ++version_; }
  // Copies `c`, whose source is this surface's pixel (left, top) inside `rect` (a rectangle
  // within this surface), leaving out the key: through what this surface keeps of its
  // opaque runs, made again when the pixels or the key changed since.
  void CopyKeyedTo(const blit::TCopy& c, const TRect& rect, int32_t left, int32_t top) const;
  void DrawOverlapping(blit::TCopy c, bool transparent);
  // True when no pixel of `srcRect` (cut to this surface) equals the key, so that a keyed
  // copy of it copies every pixel: from its run stream, made now when missing. False while
  // locked or when the rectangle has no stream.
  bool HasNoKeyPixels(const TRect& srcRect) const;
  // A copy clipped as Draw clips it: the pixels to copy, and the clipped rectangle's left
  // and top edges in the source and in this surface.
  struct TClipped {
    blit::TCopy Copy;
    int64_t SrcLeft, SrcTop, DstLeft, DstTop;
  };
  // False when nothing is to be drawn.
  bool ClipCopy(int32_t x, int32_t y, const TRect& srcRect, const TDirectDrawSurface& source,
                const TRect* clip, TClipped& out);
  // Notes a change of the pixels made by a copy onto this surface, after the write (what a
  // copy of the surface onto itself made of its runs was made from the pixels before it):
  // only when what the surface keeps for copies from it is current (afterwards it is
  // stale), so that copies onto disjoint bands from several threads write nothing of the
  // surface but pixels.
  void NoteDrawnOnto();

  TCustomDXDraw* dxdraw_;
  int32_t width_ = 0, height_ = 0, pitch_ = 0;
  TSurfacePixelFormat format_ = TSurfacePixelFormat::RGB565;
  bool systemMemory_ = false;
  uint32_t colorKey_ = 0;
  bool locked_ = false;
  std::vector<uint8_t> pixels_;
  std::vector<uint32_t> palette_;
  int64_t videoBytes_ = 0;  // what this surface holds of the video-memory budget
  uint64_t version_ = 0;    // counts changes of the pixels
  mutable std::unique_ptr<TRunCache> runs_;
  // What OpaqueRows made (SurfaceCover.cpp, which gives the deleter).
  mutable std::unique_ptr<TOpaqueCache, void (*)(TOpaqueCache*)> opaque_{nullptr, nullptr};
  // Made and freed by the text library (through the deleter it gives), so that surfaces
  // do not depend on fonts.
  std::unique_ptr<TDirectDrawSurfaceCanvas, void (*)(TDirectDrawSurfaceCanvas*)> canvas_{nullptr,
                                                                                         nullptr};
};

}  // namespace vd
