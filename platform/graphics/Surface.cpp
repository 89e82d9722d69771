#include "valdrune/graphics/Surface.h"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <new>

#include "SurfaceClip.h"
#include "SurfaceRuns.h"
#include "valdrune/graphics/Blit.h"
#include "valdrune/graphics/Picture.h"

namespace vd {

namespace {

constexpr const char* kCannotBeMade = "%s cannot be made";

// The budget starts at 64 MiB. The used figure is the sum of the videoBytes_ charges of all living
// surfaces, so each charge must be given back exactly once.
int64_t videoBudget = int64_t{64} << 20;
int64_t videoUsed = 0;

// The 6x6x6 cube fills indices 0 to 215 and the greys fill 216 to 255. A cube colour sits at 36r +
// 6g + b by level, so white (5, 5, 5) is index 215.
std::vector<uint32_t> MakeDefaultPalette() {
  std::vector<uint32_t> pal;
  pal.reserve(256);
  for (uint32_t r = 0; r < 6; ++r)
    for (uint32_t g = 0; g < 6; ++g)
      for (uint32_t b = 0; b < 6; ++b) pal.push_back((r * 51) << 16 | (g * 51) << 8 | (b * 51));
  // 40 greys spread between black and white; none equals a cube level (multiples of 51).
  for (uint32_t k = 1; k <= 40; ++k) {
    // Adding 20 before dividing by 41 rounds to nearest: k = 1 gives 6 and k = 40 gives 249.
    const uint32_t v = (k * 255 + 20) / 41;
    pal.push_back(v << 16 | v << 8 | v);
  }
  return pal;
}

// Repeating the top bits in the low ones makes the range reach both ends: 31 becomes 248 | 7 =
// 255, where a plain shift would stop at 248.
inline uint32_t Widen5(uint32_t v) {
  return (v << 3) | (v >> 2);
}
inline uint32_t Widen6(uint32_t v) {
  return (v << 2) | (v >> 4);
}

// Picks the smallest squared distance; on a tie the lowest index stays. Entries past 256 are
// ignored, and an empty palette gives 0.
uint32_t NearestIndex(const std::vector<uint32_t>& pal, uint8_t r, uint8_t g, uint8_t b) {
  uint32_t best = 0;
  int32_t bestDist = std::numeric_limits<int32_t>::max();
  for (size_t i = 0; i < pal.size() && i < 256; ++i) {
    const int32_t dr = static_cast<int32_t>((pal[i] >> 16) & 0xFF) - r;
    const int32_t dg = static_cast<int32_t>((pal[i] >> 8) & 0xFF) - g;
    const int32_t db = static_cast<int32_t>(pal[i] & 0xFF) - b;
    const int32_t dist = dr * dr + dg * dg + db * db;
    if (dist < bestDist) {
      bestDist = dist;
      best = static_cast<uint32_t>(i);
      if (dist == 0) break;
    }
  }
  return best;
}

}  // namespace

int32_t BitCountOf(TSurfacePixelFormat format) {
  switch (format) {
    case TSurfacePixelFormat::Indexed8:
      return 8;
    case TSurfacePixelFormat::RGB555:
    case TSurfacePixelFormat::RGB565:
      return 16;
    case TSurfacePixelFormat::RGB888:
      return 24;
    case TSurfacePixelFormat::XRGB8888:
    case TSurfacePixelFormat::ARGB8888:
      return 32;
  }
  return 0;
}

int32_t BytesPerPixelOf(TSurfacePixelFormat format) {
  return BitCountOf(format) / 8;
}

const std::vector<uint32_t>& DefaultPalette() {
  static const std::vector<uint32_t> pal = MakeDefaultPalette();
  return pal;
}

TDirectDrawSurface::TDirectDrawSurface(TCustomDXDraw* dxdraw)
    : dxdraw_(dxdraw), palette_(DefaultPalette()) {}

// Clear returns this surface's charge to the shared account, which would otherwise stay short for
// the rest of the program.
TDirectDrawSurface::~TDirectDrawSurface() {
  Clear();
}

void TDirectDrawSurface::SetVideoMemoryBudget(int64_t bytes) {
  videoBudget = bytes;
}

// The budget may be lowered below what is already in use; free memory then reads 0, not a negative
// number, and existing surfaces keep their charge.
int64_t TDirectDrawSurface::VideoMemoryFree() {
  return videoBudget > videoUsed ? videoBudget - videoUsed : 0;
}

void TDirectDrawSurface::Clear() {
  Changed();
  runs_.reset();
  videoUsed -= videoBytes_;
  videoBytes_ = 0;
  std::vector<uint8_t>().swap(pixels_);
  width_ = height_ = pitch_ = 0;
  locked_ = false;
}

void TDirectDrawSurface::SetSize(int32_t width, int32_t height, TSurfacePixelFormat format,
                                 bool systemMemory) {
  // Clearing first gives the old charge back, so resizing a surface is not refused video memory
  // because of its own former pixels. A size of zero or less leaves an empty surface that still
  // takes the new format.
  Clear();
  format_ = format;
  systemMemory_ = systemMemory;
  if (width <= 0 || height <= 0) return;

  // Rows start on 4-byte boundaries, as display memory lays them out.
  const int64_t pitch = (static_cast<int64_t>(width) * BytesPerPixelOf(format) + 3) & ~int64_t{3};
  // Five pixels of 3 bytes make 15, padded to a pitch of 16. Dividing the limit by the height
  // tests the total without forming a product that could overflow.
  if (pitch > MaxSurfaceBytes / height)
    throw EDirectDrawSurfaceError(Format(kCannotBeMade, {"Surface"}));
  const int64_t bytes = pitch * height;
  if (!systemMemory && bytes <= VideoMemoryFree()) {
    videoBytes_ = bytes;
    videoUsed += bytes;
  } else {
    systemMemory_ = true;  // asked for, or the fallback when video memory is short
  }
  try {
    pixels_.assign(static_cast<size_t>(bytes), 0);
  } catch (const std::bad_alloc&) {
    // The video charge was made before the allocation, so it has to be undone before throwing.
    Clear();
    throw EDirectDrawSurfaceError(Format(kCannotBeMade, {"Surface"}));
  }
  // The size is set last, once the pixels exist, so a failed call leaves the surface empty.
  width_ = width;
  height_ = height;
  pitch_ = static_cast<int32_t>(pitch);
}

uint32_t TDirectDrawSurface::ConvertRGB(uint8_t r, uint8_t g, uint8_t b) const {
  switch (format_) {
    case TSurfacePixelFormat::Indexed8:
      return NearestIndex(palette_, r, g, b);
    case TSurfacePixelFormat::RGB555:
      return static_cast<uint32_t>((r >> 3) << 10 | (g >> 3) << 5 | (b >> 3));
    case TSurfacePixelFormat::RGB565:
      return static_cast<uint32_t>((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3));
    case TSurfacePixelFormat::RGB888:
    case TSurfacePixelFormat::XRGB8888:
      return static_cast<uint32_t>(r) << 16 | static_cast<uint32_t>(g) << 8 | b;
    case TSurfacePixelFormat::ARGB8888:
      return 0xFF000000u | static_cast<uint32_t>(r) << 16 | static_cast<uint32_t>(g) << 8 | b;
  }
  return 0;
}

uint32_t TDirectDrawSurface::ColorPixel(TColor color) const {
  const uint32_t rgb = ColorToRGB(color);
  return ConvertRGB(static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8),
                    static_cast<uint8_t>(rgb));
}

uint32_t TDirectDrawSurface::PixelToRGB(uint32_t pixel) const {
  switch (format_) {
    case TSurfacePixelFormat::Indexed8:
      return pixel < palette_.size() && pixel < 256 ? palette_[pixel] & 0xFFFFFF : 0;
    case TSurfacePixelFormat::RGB555:
      return Widen5((pixel >> 10) & 31) << 16 | Widen5((pixel >> 5) & 31) << 8 | Widen5(pixel & 31);
    case TSurfacePixelFormat::RGB565:
      return Widen5((pixel >> 11) & 31) << 16 | Widen6((pixel >> 5) & 63) << 8 | Widen5(pixel & 31);
    case TSurfacePixelFormat::RGB888:
    case TSurfacePixelFormat::XRGB8888:
    case TSurfacePixelFormat::ARGB8888:
      return pixel & 0xFFFFFF;
  }
  return 0;
}

void TDirectDrawSurface::ConvertRGBRow(const uint32_t* rgb, int32_t count, uint8_t* dst) const {
  const auto r = [](uint32_t c) { return static_cast<uint8_t>(c >> 16); };
  const auto g = [](uint32_t c) { return static_cast<uint8_t>(c >> 8); };
  const auto b = [](uint32_t c) { return static_cast<uint8_t>(c); };
  switch (format_) {
    case TSurfacePixelFormat::Indexed8: {
      // Pictures repeat colours a lot; remembering the last one saves most searches.
      uint32_t lastColor = 0, lastIndex = ConvertRGB(0, 0, 0);
      for (int32_t i = 0; i < count; ++i) {
        const uint32_t c = rgb[i] & 0xFFFFFF;
        if (c != lastColor) {
          lastColor = c;
          lastIndex = ConvertRGB(r(c), g(c), b(c));
        }
        dst[i] = static_cast<uint8_t>(lastIndex);
      }
      break;
    }
    case TSurfacePixelFormat::RGB555:
    case TSurfacePixelFormat::RGB565:
      for (int32_t i = 0; i < count; ++i) {
        const uint32_t v = ConvertRGB(r(rgb[i]), g(rgb[i]), b(rgb[i]));
        dst[2 * i] = static_cast<uint8_t>(v);
        dst[2 * i + 1] = static_cast<uint8_t>(v >> 8);
      }
      break;
    case TSurfacePixelFormat::RGB888:
      for (int32_t i = 0; i < count; ++i) {
        dst[3 * i] = b(rgb[i]);
        dst[3 * i + 1] = g(rgb[i]);
        dst[3 * i + 2] = r(rgb[i]);
      }
      break;
    case TSurfacePixelFormat::XRGB8888:
    case TSurfacePixelFormat::ARGB8888: {
      const uint8_t top = format_ == TSurfacePixelFormat::ARGB8888 ? 0xFF : 0;
      for (int32_t i = 0; i < count; ++i) {
        dst[4 * i] = b(rgb[i]);
        dst[4 * i + 1] = g(rgb[i]);
        dst[4 * i + 2] = r(rgb[i]);
        dst[4 * i + 3] = top;
      }
      break;
    }
  }
}

bool TDirectDrawSurface::Lock(const TRect* rect, TLockInfo& info) {
  if (locked_ || Empty()) return false;
  const TRect r = rect ? *rect : TRect{0, 0, width_, height_};
  if (r.IsEmpty() || r.Left < 0 || r.Top < 0 || r.Right > width_ || r.Bottom > height_)
    return false;
  info.Bits = Row(r.Top) + static_cast<size_t>(r.Left) * BytesPerPixel();
  info.Pitch = pitch_;
  info.BitCount = BitCount();
  info.ColorKey = colorKey_;
  // The lock gives write access at any time until Unlock: keyed copies from the surface
  // meanwhile read its pixels directly (CopyKeyedTo), and Unlock counts what was written.
  locked_ = true;
  return true;
}

void TDirectDrawSurface::Unlock() {
  if (locked_) Changed();
  locked_ = false;
}

inline void TDirectDrawSurface::CopyKeyedTo(const blit::TCopy& c, const TRect& rect, int32_t left,
                                            int32_t top) const {
  // The common case here, the rest (making what is missing, or the table) out of line.
  const TRunCache* cache = runs_.get();
  if (cache && cache->Version == version_ && cache->Key == colorKey_ && !locked_) {
    if (const blit::TRunStream* stream = cache->Find(rect)) {
      blit::CopyKeyedStream(c, colorKey_, *stream, left - rect.Left, top - rect.Top);
      return;
    }
  }
  TRunCache::Copy(*this, c, rect, left, top);
}

void TDirectDrawSurface::PrepareCopies(const TRect& srcRect, bool transparent) const {
  // Opaque copies keep nothing; copies from a locked surface read its pixels.
  if (!transparent || locked_) return;
  const TRect rect{std::max(srcRect.Left, 0), std::max(srcRect.Top, 0),
                   std::min(srcRect.Right, width_), std::min(srcRect.Bottom, height_)};
  if (rect.Right <= rect.Left || rect.Bottom <= rect.Top) return;
  const TRunCache* cache = runs_.get();
  if (cache && cache->Version == version_ && cache->Key == colorKey_ &&
      (cache->Find(rect) ||
       (cache->TableMade && (cache->Full || rect.Width() > blit::TRunStream::kMaxStreamWidth))))
    return;
  TRunCache::Prepare(*this, rect);
}

void TDirectDrawSurface::NoteDrawnOnto() {
  if (runs_ && runs_->Version == version_) ++version_;
}

void TDirectDrawSurface::Draw(int32_t x, int32_t y, const TRect& srcRect,
                              const TDirectDrawSurface& source, bool transparent,
                              const TRect* clip) {
  TClipped k;
  if (!ClipCopy(x, y, srcRect, source, clip, k)) return;
  const blit::TCopy& c = k.Copy;
  const int64_t sl = k.SrcLeft, st = k.SrcTop, dl = k.DstLeft, dt = k.DstTop;
  if (&source == this && sl < dl + c.width && dl < sl + c.width && st < dt + c.height &&
      dt < st + c.height) {
    DrawOverlapping(c, transparent);
  } else if (transparent) {
    // The source rectangle within its surface, whatever part of it the destination shows:
    // what the source keeps of its runs is made for it.
    const TRect rect{std::max(srcRect.Left, 0), std::max(srcRect.Top, 0),
                     std::min(srcRect.Right, source.width_),
                     std::min(srcRect.Bottom, source.height_)};
    source.CopyKeyedTo(c, rect, static_cast<int32_t>(sl), static_cast<int32_t>(st));
  } else {
    blit::CopyOpaque(c);
  }
  // After the write: what the copy made of this surface's runs (when it is its own
  // source) was made from the pixels before it.
  NoteDrawnOnto();
}

bool TDirectDrawSurface::HasNoKeyPixels(const TRect& srcRect) const {
  if (locked_) return false;
  const TRect rect{std::max(srcRect.Left, 0), std::max(srcRect.Top, 0),
                   std::min(srcRect.Right, width_), std::min(srcRect.Bottom, height_)};
  if (rect.Right <= rect.Left || rect.Bottom <= rect.Top) return false;
  PrepareCopies(rect, true);
  const blit::TRunStream* stream = runs_ ? runs_->Find(rect) : nullptr;
  return stream && stream->Opaque;
}

namespace {

// The copies of a batch that follow one side by side: the same rectangle of the same source
// in the same row, each just right of the one before.
struct TStripScan {
  size_t end;     // the index after them
  int32_t whole;  // how many of them the right edge leaves whole
  int32_t tail;   // columns of the one after those, cut by the right edge (0 when none)
};

// The copies from copies[i] on that follow `first` (a copy `w` pixels wide that reaches
// its right edge uncut, at most `rightEdge`, with room for `fit` more whole ones before
// it): whole while they fit, then one cut by the edge, then those past it (which draw
// nothing: a background adds a cell beyond it).
TStripScan ScanStrip(const TSurfaceCopy* copies, size_t i, size_t count, const TSurfaceCopy& first,
                     int32_t w, int64_t fit, int64_t rightEdge) {
  // Two fields side by side as one word, so that a copy is four comparisons.
  const auto pair = [](int32_t a, int32_t b) {
    return static_cast<uint32_t>(a) | uint64_t{static_cast<uint32_t>(b)} << 32;
  };
  const uint64_t row = pair(0, first.Y);
  const TDirectDrawSurface* source = first.Source;
  const TRect& r = first.SrcRect;
  const uint64_t leftTop = pair(r.Left, r.Top), rightBottom = pair(r.Right, r.Bottom);
  const auto follows = [&](const TSurfaceCopy& next, int32_t x) {
    const TRect& n = next.SrcRect;
    return pair(next.X, next.Y) == (row | static_cast<uint32_t>(x)) && next.Source == source &&
           pair(n.Left, n.Top) == leftTop && pair(n.Right, n.Bottom) == rightBottom;
  };
  TStripScan scan{i, 0, 0};
  const size_t end = i + static_cast<size_t>(std::min<int64_t>(fit, count - i));
  int32_t x = first.X + w;  // at most the right edge
  for (; scan.end < end && follows(copies[scan.end], x); ++scan.end, x += w) ++scan.whole;
  if (scan.end < count && follows(copies[scan.end], x)) {  // stopped by the edge
    scan.tail = static_cast<int32_t>(std::max<int64_t>(rightEdge - x, 0));
    ++scan.end;
    for (int64_t past = int64_t{x} + w;
         scan.end < count && past <= std::numeric_limits<int32_t>::max() &&
         follows(copies[scan.end], static_cast<int32_t>(past));
         past += w)
      ++scan.end;
  }
  return scan;
}

}  // namespace

void TDirectDrawSurface::DrawBatch(const TSurfaceCopy* copies, size_t count, bool transparent,
                                   const TRect* clip) {
  // Opaque copies of the same source pixels side by side gather into a strip, and strips
  // of the same copies stacked one under another into a grid (a tiled background), drawn
  // row by row before the copy after them: they do not overlap, so every pixel still gets
  // its copies in their order. Keyed copies of a rectangle without key pixels copy every
  // pixel and gather too; other keyed copies go one by one through their run streams.
  const int64_t leftEdge = clip ? std::max(0, clip->Left) : 0;
  const int64_t topEdge = clip ? std::max(0, clip->Top) : 0;
  const int64_t rightEdge = clip ? std::min<int64_t>(width_, clip->Right) : width_;
  const int64_t bottomEdge = clip ? std::min<int64_t>(height_, clip->Bottom) : height_;
  for (size_t i = 0; i < count;) {
    const TSurfaceCopy& copy = copies[i++];
    if (!copy.Source) continue;
    // Wholly past an edge (clipping only moves a copy's edges inwards): nothing to draw.
    const TRect& rect = copy.SrcRect;
    if (copy.X >= rightEdge || copy.Y >= bottomEdge ||
        int64_t{copy.X} + (int64_t{rect.Right} - rect.Left) <= leftEdge ||
        int64_t{copy.Y} + (int64_t{rect.Bottom} - rect.Top) <= topEdge)
      continue;
    const TDirectDrawSurface& source = *copy.Source;
    if (&source == this || (transparent && !source.HasNoKeyPixels(copy.SrcRect))) {
      // As Draw does it (read and written at once, or keyed).
      Draw(copy.X, copy.Y, copy.SrcRect, source, transparent, clip);
      continue;
    }
    TClipped k;
    if (!ClipCopy(copy.X, copy.Y, copy.SrcRect, source, clip, k)) continue;
    // A rectangle whose columns all lie in its source, drawn up to its right edge (cut only
    // by the destination's left edge, if at all): the copies after it in the same row
    // follow without clipping each.
    if (rect.Left < 0 || rect.Right > source.width_ || k.SrcLeft + k.Copy.width != rect.Right) {
      blit::CopyOpaque(k.Copy);
      NoteDrawnOnto();
      continue;
    }
    const int32_t w = rect.Right - rect.Left;
    const int64_t fit = std::max<int64_t>((rightEdge - copy.X) / w - 1, 0);  // whole ones after it
    const TStripScan strip = ScanStrip(copies, i, count, copy, w, fit, rightEdge);
    i = strip.end;
    blit::TTiling t;
    t.Head = k.SrcLeft > rect.Left ? k.Copy.width : 0;
    t.Count = strip.whole + (t.Head ? 0 : 1);
    t.Tail = strip.tail;
    // The same row in the rows below, each just under the one before, when the rectangle's
    // rows all lie in its source (so that only the top edge cuts the first row, and only
    // the bottom edge the last): the tile's rows over and over.
    blit::TCopy c = k.Copy;
    const int64_t h = int64_t{rect.Bottom} - rect.Top;
    if (rect.Top >= 0 && rect.Bottom <= source.height_) {
      const auto same = [&](const TSurfaceCopy& other, int64_t y) {
        return other.Y == y && other.Source == &source && other.SrcRect == rect;
      };
      for (int64_t y = copy.Y + h; y < bottomEdge && i < count; y += h) {
        // First the row's copies wholly left of the edge, which draw nothing.
        size_t j = i;
        while (j < count && same(copies[j], y) && int64_t{copies[j].X} + w <= leftEdge) ++j;
        if (j == count || copies[j].X != copy.X || !same(copies[j], y)) break;
        const TStripScan below = ScanStrip(copies, j + 1, count, copies[j], w, fit, rightEdge);
        if (below.whole != strip.whole || below.tail != strip.tail) break;
        i = below.end;
        c.height += static_cast<int32_t>(std::min(h, bottomEdge - y));
        t.TileRows = static_cast<int32_t>(h);
      }
    }
    if (t.TileRows == 0 && t.Count + (t.Head > 0) + (t.Tail > 0) == 1) {
      blit::CopyOpaque(c);
    } else {
      // The whole tile from its top-left pixel.
      const int64_t left = k.SrcLeft - rect.Left, top = k.SrcTop - rect.Top;
      c.src -= left * c.bytesPerPixel + (t.TileRows ? top * c.srcPitch : 0);
      c.width = w;
      if (t.TileRows) t.FirstRow = static_cast<int32_t>(top);
      blit::CopyOpaqueTiles(c, t);
    }
    // Noted after each strip, as Draw notes it: a later copy of this surface onto itself
    // must not use what was made of its pixels before.
    NoteDrawnOnto();
  }
}

void TDirectDrawSurface::DrawOverlapping(blit::TCopy c, bool transparent) {
  // Overlapping areas of one surface: read the source out first.
  const size_t row = static_cast<size_t>(c.width) * c.bytesPerPixel;
  // Staged rows are packed without padding, so the pitch becomes the row length. The struct came
  // by value, so redirecting its source does not affect the caller.
  std::vector<uint8_t> staging(row * c.height);
  for (int32_t i = 0; i < c.height; ++i)
    std::copy_n(c.src + static_cast<ptrdiff_t>(i) * c.srcPitch, row, staging.data() + i * row);
  c.src = staging.data();
  c.srcPitch = static_cast<int32_t>(row);
  if (transparent) {
    // The staged pixels are compared with the key directly, so no run table is needed; source and
    // destination are the same surface, hence its own key.
    blit::CopyKeyed(c, colorKey_);
  } else {
    blit::CopyOpaque(c);
  }
}

void TDirectDrawSurface::Fill(uint32_t pixel, const TRect* rect) {
  TRect r = rect ? *rect : TRect{0, 0, width_, height_};
  r.Left = std::max(r.Left, 0);
  r.Top = std::max(r.Top, 0);
  r.Right = std::min(r.Right, width_);
  r.Bottom = std::min(r.Bottom, height_);
  if (r.IsEmpty()) return;
  const int32_t bpp = BytesPerPixel();
  blit::FillRect(Row(r.Top) + static_cast<size_t>(r.Left) * bpp, pitch_, r.Width(), r.Height(), bpp,
                 pixel);
  Changed();
}

void TDirectDrawSurface::LoadFromGraphicRect(const TGraphic& graphic, const TRect& rect,
                                             TSurfacePixelFormat format, bool systemMemory) {
  const int64_t w = static_cast<int64_t>(rect.Right) - rect.Left;
  const int64_t h = static_cast<int64_t>(rect.Bottom) - rect.Top;
  if (w > std::numeric_limits<int32_t>::max() || h > std::numeric_limits<int32_t>::max())
    throw EDirectDrawSurfaceError(Format(kCannotBeMade, {"Surface"}));
  SetSize(static_cast<int32_t>(w), static_cast<int32_t>(h), format, systemMemory);
  if (Empty()) return;
  if (format != TSurfacePixelFormat::ARGB8888) return graphic.CopyRectToSurface(rect, *this);
  // Alpha pictures: the colours with their alpha, a band of rows at a time.
  const int32_t band = std::max<int32_t>(1, std::min<int32_t>(height_, (1 << 18) / width_));
  std::vector<uint32_t> argb(static_cast<size_t>(width_) * band);
  for (int32_t y = 0; y < height_; y += band) {
    const int32_t rows = std::min(band, height_ - y);
    const int32_t top = static_cast<int32_t>(int64_t{rect.Top} + y);
    graphic.ReadAlphaPixels(TRect{rect.Left, top, rect.Left + width_, top + rows}, argb.data());
    for (int32_t i = 0; i < rows; ++i) {
      uint8_t* row = ScanLine(y + i);
      const uint32_t* src = argb.data() + static_cast<size_t>(i) * width_;
      for (int32_t x = 0; x < width_; ++x)
        for (int32_t k = 0; k < 4; ++k) row[4 * x + k] = static_cast<uint8_t>(src[x] >> (8 * k));
    }
  }
}

namespace {

// The layout a blended copy writes onto a surface of `format`, or false when it writes
// none there.
bool BlendFormatOf(TSurfacePixelFormat format, blit::TBlendFormat& out) {
  switch (format) {
    case TSurfacePixelFormat::RGB555:
      out = blit::TBlendFormat::RGB555;
      return true;
    case TSurfacePixelFormat::RGB565:
      out = blit::TBlendFormat::RGB565;
      return true;
    case TSurfacePixelFormat::RGB888:
      out = blit::TBlendFormat::RGB888;
      return true;
    case TSurfacePixelFormat::XRGB8888:
      out = blit::TBlendFormat::XRGB8888;
      return true;
    default:
      return false;
  }
}

}  // namespace

void TDirectDrawSurface::DrawBlend(int32_t x, int32_t y, const TRect& srcRect,
                                   const TDirectDrawSurface& source, bool transparent,
                                   uint8_t alpha, TBlendMode mode, const TRect* clip) {
  blit::TBlendCopy c;
  if (!BlendFormatOf(format_, c.format)) return;
  c.argbSource = source.format_ == TSurfacePixelFormat::ARGB8888;
  if (!c.argbSource && source.format_ != format_) return;
  if (x > width_ || y > height_) return;
  if (alpha == 0) return;  // mixes nothing in, in either mode
  // Clipped as Draw clips.
  surface_detail::TClipEdges e;
  if (!surface_detail::ClipEdges(x, y, srcRect, source.width_, source.height_, width_, height_,
                                 clip, e))
    return;
  const int32_t srcBytes = source.BytesPerPixel(), dstBytes = BytesPerPixel();
  c.width = e.Width;
  c.height = e.Height;
  c.src = source.ScanLine(static_cast<int32_t>(e.SrcTop)) + e.SrcLeft * srcBytes;
  c.srcPitch = source.pitch_;
  c.dst = Row(static_cast<int32_t>(e.DstTop)) + e.DstLeft * dstBytes;
  c.dstPitch = pitch_;
  c.keyed = transparent && !c.argbSource;
  c.key = source.colorKey_;
  c.alpha = alpha;
  c.mode = mode;
  // A surface mixed into itself: the source part is read out first.
  std::vector<uint8_t> staging;
  if (&source == this) {
    const size_t row = static_cast<size_t>(c.width) * srcBytes;
    staging.resize(row * c.height);
    for (int32_t i = 0; i < c.height; ++i)
      std::copy_n(c.src + static_cast<ptrdiff_t>(i) * c.srcPitch, row, staging.data() + i * row);
    c.src = staging.data();
    c.srcPitch = static_cast<int32_t>(row);
  }
  blit::BlendCopy(c);
  NoteDrawnOnto();
}

// Returns the raw pixel value; outside the surface it is 0, which a real pixel can also have.
uint32_t TDirectDrawSurface::Pixel(int32_t x, int32_t y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
  const int32_t bpp = BytesPerPixel();
  const uint8_t* p = ScanLine(y) + static_cast<size_t>(x) * bpp;
  uint32_t v = 0;
  for (int32_t i = 0; i < bpp; ++i) v |= static_cast<uint32_t>(p[i]) << (8 * i);
  return v;
}

void TDirectDrawSurface::SetPixel(int32_t x, int32_t y, uint32_t pixel) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  const int32_t bpp = BytesPerPixel();
  uint8_t* p = Row(y) + static_cast<size_t>(x) * bpp;
  for (int32_t i = 0; i < bpp; ++i) p[i] = static_cast<uint8_t>(pixel >> (8 * i));
  Changed();
}

}  // namespace vd
