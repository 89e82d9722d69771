// How a copy onto a surface is clipped, for the surface's own sources: inline, since every
// copy starts with it.
#pragma once

#include <algorithm>
#include <cstdint>

#include "valdrune/graphics/Surface.h"

namespace vd {

inline bool TDirectDrawSurface::ClipCopy(int32_t x, int32_t y, const TRect& srcRect,
                                         const TDirectDrawSurface& source, const TRect* clip,
                                         TClipped& out) {
  if (source.format_ != format_) return false;
  if (x > width_ || y > height_) return false;
  // 64-bit edges: a far-off position or a huge rectangle cannot overflow.
  int64_t sl = srcRect.Left, st = srcRect.Top, sr = srcRect.Right, sb = srcRect.Bottom;
  int64_t dl = x, dt = y, dr = dl + (sr - sl), db = dt + (sb - st);
  // The destination to this surface's bounds (and the clip), moving the source's edges
  // along. Every cut is an intersection, so their order does not change the result.
  int64_t cl = 0, ct = 0, cr = width_, cb = height_;
  if (clip) {
    cl = std::max<int64_t>(cl, clip->Left), ct = std::max<int64_t>(ct, clip->Top);
    cr = std::min<int64_t>(cr, clip->Right), cb = std::min<int64_t>(cb, clip->Bottom);
  }
  if (dl < cl) sl += cl - dl, dl = cl;
  if (dt < ct) st += ct - dt, dt = ct;
  if (dr > cr) sr -= dr - cr, dr = cr;
  if (db > cb) sb -= db - cb, db = cb;
  // The source to its surface's bounds, moving the destination's edges along.
  if (sl < 0) dl -= sl, sl = 0;
  if (st < 0) dt -= st, st = 0;
  if (sr > source.width_) dr -= sr - source.width_, sr = source.width_;
  if (sb > source.height_) db -= sb - source.height_, sb = source.height_;
  if (dr <= dl || db <= dt || sr <= sl || sb <= st) return false;

  const int32_t bpp = BytesPerPixel();
  blit::TCopy& c = out.Copy;
  c.width = static_cast<int32_t>(dr - dl);
  c.height = static_cast<int32_t>(db - dt);
  c.bytesPerPixel = bpp;
  c.src = source.ScanLine(static_cast<int32_t>(st)) + sl * bpp;
  c.srcPitch = source.pitch_;
  c.dst = Row(static_cast<int32_t>(dt)) + dl * bpp;
  c.dstPitch = pitch_;
  out.SrcLeft = sl, out.SrcTop = st, out.DstLeft = dl, out.DstTop = dt;
  return true;
}

}  // namespace vd
