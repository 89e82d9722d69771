// How a copy onto a surface is clipped, for the surface's own sources: inline, since every
// copy starts with it.
#pragma once

#include <algorithm>
#include <cstdint>

#include "valdrune/graphics/Surface.h"

namespace vd {

namespace surface_detail {

// A copy's rectangles once cut: the source's and the destination's left and top edges and
// the size they share.
struct TClipEdges {
  int64_t SrcLeft, SrcTop, DstLeft, DstTop;
  int32_t Width, Height;
};

// Cuts a copy of `srcRect` to (x, y) to the destination's bounds (dstW x dstH) and `clip`
// (none: no further cut), then to the source's (srcW x srcH), each cut moving the other
// rectangle's matching edge along; every cut is an intersection, so their order does not
// change the result. 64-bit edges: a far-off position or a huge rectangle cannot overflow.
// False when nothing is left.
inline bool ClipEdges(int32_t x, int32_t y, const TRect& srcRect, int32_t srcW, int32_t srcH,
                      int32_t dstW, int32_t dstH, const TRect* clip, TClipEdges& out) {
  int64_t sl = srcRect.Left, st = srcRect.Top, sr = srcRect.Right, sb = srcRect.Bottom;
  int64_t dl = x, dt = y, dr = dl + (sr - sl), db = dt + (sb - st);
  int64_t cl = 0, ct = 0, cr = dstW, cb = dstH;
  if (clip) {
    cl = std::max<int64_t>(cl, clip->Left), ct = std::max<int64_t>(ct, clip->Top);
    cr = std::min<int64_t>(cr, clip->Right), cb = std::min<int64_t>(cb, clip->Bottom);
  }
  if (dl < cl) sl += cl - dl, dl = cl;
  if (dt < ct) st += ct - dt, dt = ct;
  if (dr > cr) sr -= dr - cr, dr = cr;
  if (db > cb) sb -= db - cb, db = cb;
  if (sl < 0) dl -= sl, sl = 0;
  if (st < 0) dt -= st, st = 0;
  if (sr > srcW) dr -= sr - srcW, sr = srcW;
  if (sb > srcH) db -= sb - srcH, sb = srcH;
  if (dr <= dl || db <= dt || sr <= sl || sb <= st) return false;
  out = {sl, st, dl, dt, static_cast<int32_t>(dr - dl), static_cast<int32_t>(db - dt)};
  return true;
}

}  // namespace surface_detail

inline bool TDirectDrawSurface::ClipCopy(int32_t x, int32_t y, const TRect& srcRect,
                                         const TDirectDrawSurface& source, const TRect* clip,
                                         TClipped& out) {
  if (source.format_ != format_) return false;
  if (x > width_ || y > height_) return false;
  surface_detail::TClipEdges e;
  if (!surface_detail::ClipEdges(x, y, srcRect, source.width_, source.height_, width_, height_,
                                 clip, e))
    return false;
  const int32_t bpp = BytesPerPixel();
  blit::TCopy& c = out.Copy;
  c.width = e.Width;
  c.height = e.Height;
  c.bytesPerPixel = bpp;
  c.src = source.ScanLine(static_cast<int32_t>(e.SrcTop)) + e.SrcLeft * bpp;
  c.srcPitch = source.pitch_;
  c.dst = Row(static_cast<int32_t>(e.DstTop)) + e.DstLeft * bpp;
  c.dstPitch = pitch_;
  out.SrcLeft = e.SrcLeft, out.SrcTop = e.SrcTop, out.DstLeft = e.DstLeft, out.DstTop = e.DstTop;
  return true;
}

}  // namespace vd
