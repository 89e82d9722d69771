#include "Shapes.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace vd::shapes {

namespace {

// Products of two 34-bit coordinates and a 35-bit difference need more than 64 bits.
__extension__ typedef __int128 i128;
__extension__ typedef unsigned __int128 u128;

i128 FloorDiv(i128 n, i128 d) {                              // d > 0
  if (n >= INT64_MIN && n <= INT64_MAX && d <= INT64_MAX) {  // the usual case, much faster
    const auto n64 = static_cast<int64_t>(n), d64 = static_cast<int64_t>(d);
    int64_t q = n64 / d64;
    if (n64 % d64 != 0 && n64 < 0) --q;
    return q;
  }
  i128 q = n / d;
  if (n % d != 0 && n < 0) --q;
  return q;
}
i128 CeilDiv(i128 n, i128 d) {  // d > 0
  return -FloorDiv(-n, d);
}

int32_t ClampTo(i128 v, int32_t lo, int32_t hi) {
  return static_cast<int32_t>(std::clamp<i128>(v, lo, hi));
}

// The first i in [lo, hi) for which `pred` holds, for a predicate that is false and then
// true along the range; hi when it never holds.
template <class Pred>
int64_t FirstTrue(int64_t lo, int64_t hi, Pred pred) {
  while (lo < hi) {
    const int64_t mid = lo + (hi - lo) / 2;
    if (pred(mid))
      hi = mid;
    else
      lo = mid + 1;
  }
  return lo;
}

// A point in half-pixel units: pixel x covers [2x, 2x + 2), its centre is 2x + 1.
struct P2 {
  int64_t X, Y;
};

i128 Cross(const P2& o, const P2& a, const P2& b) {
  return i128{a.X - o.X} * (b.Y - o.Y) - i128{a.Y - o.Y} * (b.X - o.X);
}

// The even-odd fill of a polygon in half-pixel units, sampled at pixel centres; edges are
// half-open downwards (a centre on a vertex's row counts for the edge leaving it downwards)
// and a crossing counts for the pixels whose centres lie at or to the right of it.
void FillHalfUnits(std::span<const P2> pts, const TRect& clip, TSpanTarget& out) {
  if (pts.size() < 3 || clip.IsEmpty()) return;
  struct Edge {
    int64_t xa, ya, xb, yb;  // ya < yb
  };
  std::vector<Edge> edges;
  edges.reserve(pts.size());
  int64_t minY = pts[0].Y, maxY = pts[0].Y;
  for (size_t i = 0; i < pts.size(); ++i) {
    const P2& a = pts[i];
    const P2& b = pts[(i + 1) % pts.size()];
    minY = std::min(minY, a.Y);
    maxY = std::max(maxY, a.Y);
    if (a.Y < b.Y) edges.push_back({a.X, a.Y, b.X, b.Y});
    if (b.Y < a.Y) edges.push_back({b.X, b.Y, a.X, a.Y});
  }
  // Rows whose centre 2y + 1 lies in [minY, maxY).
  const int32_t top = ClampTo(CeilDiv(i128{minY} - 1, 2), clip.Top, clip.Bottom);
  const int32_t bottom = ClampTo(CeilDiv(i128{maxY} - 1, 2), clip.Top, clip.Bottom);
  std::vector<int32_t> cuts;
  cuts.reserve(edges.size());
  for (int32_t y = top; y < bottom; ++y) {
    const int64_t yc = int64_t{2} * y + 1;
    cuts.clear();
    for (const Edge& e : edges) {
      if (yc < e.ya || yc >= e.yb) continue;
      // The first pixel whose centre is at or right of the crossing x:
      // 2k + 1 >= xa + (yc - ya) (xb - xa) / (yb - ya).
      const i128 dy = e.yb - e.ya;
      const i128 num = i128{e.xa - 1} * dy + i128{yc - e.ya} * (e.xb - e.xa);
      // Clamping keeps the order, so the pairs below stay the spans inside.
      cuts.push_back(ClampTo(CeilDiv(num, 2 * dy), clip.Left, clip.Right));
    }
    std::sort(cuts.begin(), cuts.end());
    for (size_t j = 0; j + 1 < cuts.size(); j += 2)
      if (cuts[j] < cuts[j + 1]) out.Span(y, cuts[j], cuts[j + 1]);
  }
}

}  // namespace

void ThinLine(TPoint a, TPoint b, const TRect& clip, TSpanTarget& out) {
  const int64_t dx = int64_t{b.X} - a.X, dy = int64_t{b.Y} - a.Y;
  const int64_t n = std::max(std::abs(dx), std::abs(dy));
  if (n == 0 || clip.IsEmpty()) return;
  // Step i (0 <= i < n) moves the major coordinate by s and puts the minor one at
  // q0 + floor((2 i d + n) / 2n): the nearest, the larger one at a tie.
  const bool xMajor = std::abs(dx) >= std::abs(dy);
  const int64_t p0 = xMajor ? a.X : a.Y, q0 = xMajor ? a.Y : a.X;
  const int64_t s = (xMajor ? dx : dy) < 0 ? -1 : 1;
  const int64_t d = xMajor ? dy : dx;
  const int64_t pLo = xMajor ? clip.Left : clip.Top, pHi = xMajor ? clip.Right : clip.Bottom;
  const int64_t qLo = xMajor ? clip.Top : clip.Left, qHi = xMajor ? clip.Bottom : clip.Right;
  const auto minor = [&](int64_t i) {
    return q0 + static_cast<int64_t>(FloorDiv(2 * i128{i} * d + n, 2 * i128{n}));
  };
  // The steps inside the clip along the major axis, then along the minor one (the minor
  // coordinate is monotonic in i).
  int64_t lo = s > 0 ? pLo - p0 : p0 - pHi + 1;
  int64_t hi = s > 0 ? pHi - p0 : p0 - pLo + 1;
  lo = std::max<int64_t>(lo, 0);
  hi = std::min(hi, n);
  if (lo >= hi) return;
  const auto inside = [&](int64_t i) {
    const int64_t q = minor(i);
    return q >= qLo && q < qHi;
  };
  if (inside(lo) && inside(hi - 1)) {
    // Both ends of the visible steps lie in the clip, so all between do.
  } else if (d >= 0) {
    lo = FirstTrue(lo, hi, [&](int64_t i) { return minor(i) >= qLo; });
    hi = FirstTrue(lo, hi, [&](int64_t i) { return minor(i) >= qHi; });
  } else {
    lo = FirstTrue(lo, hi, [&](int64_t i) { return minor(i) < qHi; });
    hi = FirstTrue(lo, hi, [&](int64_t i) { return minor(i) < qLo; });
  }
  if (lo >= hi) return;
  // The remainder of the division above at the first visible step, counted so that it
  // grows towards the next change of the minor coordinate whichever way that goes.
  const int64_t n2 = 2 * n;
  const i128 num = 2 * i128{lo} * d + n;
  int64_t rest = static_cast<int64_t>(num - FloorDiv(num, n2) * n2);
  if (d < 0) rest = n2 - 1 - rest;
  const int64_t p = p0 + s * lo, q = minor(lo);
  const auto major = static_cast<int32_t>(s), step = static_cast<int32_t>(d < 0 ? -1 : 1);
  TLineWalk w{};
  w.X = static_cast<int32_t>(xMajor ? p : q);
  w.Y = static_cast<int32_t>(xMajor ? q : p);
  w.Count = hi - lo;
  w.MajorX = xMajor ? major : 0;
  w.MajorY = xMajor ? 0 : major;
  w.MinorX = xMajor ? 0 : step;
  w.MinorY = xMajor ? step : 0;
  w.Rest = rest;
  w.Step = 2 * std::abs(d);
  w.Limit = n2;
  out.Walk(w);
}

void WideLine(TPoint a, TPoint b, int64_t width, const TRect& clip, TSpanTarget& out) {
  // The pen's corners at both ends, in half-pixel units around the pixel centres.
  const int64_t h = std::max<int64_t>(width, 1);
  std::vector<P2> pts;
  for (const TPoint& c : {a, b})
    for (int64_t sx : {-1, 1})
      for (int64_t sy : {-1, 1})
        pts.push_back({2 * int64_t{c.X} + 1 + sx * h, 2 * int64_t{c.Y} + 1 + sy * h});
  // Their convex hull (monotone chain), counter-clockwise.
  std::sort(pts.begin(), pts.end(),
            [](const P2& p, const P2& q) { return p.X != q.X ? p.X < q.X : p.Y < q.Y; });
  std::vector<P2> hull;
  for (int pass = 0; pass < 2; ++pass) {
    const size_t base = hull.size();
    for (const P2& p : pts) {
      while (hull.size() >= base + 2 && Cross(hull[hull.size() - 2], hull.back(), p) <= 0)
        hull.pop_back();
      hull.push_back(p);
    }
    hull.pop_back();  // the last point starts the other half
    std::reverse(pts.begin(), pts.end());
  }
  FillHalfUnits(hull, clip, out);
}

void FillPolygon(std::span<const TPoint> corners, const TRect& clip, TSpanTarget& out) {
  std::vector<P2> pts;
  pts.reserve(corners.size());
  for (const TPoint& c : corners) pts.push_back({2 * int64_t{c.X}, 2 * int64_t{c.Y}});
  FillHalfUnits(pts, clip, out);
}

void BoxShape(TBoxShape shape, const TRect& box, int64_t penWidth, const TRect& clip,
              TSpanTarget* interior, TSpanTarget* ring) {
  if (box.IsEmpty() || clip.IsEmpty()) return;
  struct Run {
    int64_t l, r;  // [l, r), empty when l >= r
  };
  const int64_t sumX = int64_t{box.Left} + box.Right, sumY = int64_t{box.Top} + box.Bottom;
  const u128 W = static_cast<u128>(int64_t{box.Right} - box.Left);
  const u128 H = static_cast<u128>(int64_t{box.Bottom} - box.Top);
  const double widthByHeight = static_cast<double>(int64_t{box.Right} - box.Left) /
                               static_cast<double>(int64_t{box.Bottom} - box.Top);
  const auto runOf = [&](int64_t y) -> Run {
    if (y < box.Top || y >= box.Bottom) return {0, 0};
    if (shape == TBoxShape::Rectangle) return {box.Left, box.Right};
    // Pixel (x, y) is in when u^2 H^2 + v^2 W^2 <= W^2 H^2, with u = 2x + 1 - sumX and
    // v = 2y + 1 - sumY its centre's offsets in half pixels (|v| < H inside the box): the
    // largest |u| is m = floor(W sqrt(H^2 - v^2) / H), found in floating point and then
    // settled exactly (every product below stays under 2^128).
    const int64_t v = std::abs(2 * y + 1 - sumY);
    const u128 k = (H - static_cast<u128>(v)) * (H + static_cast<u128>(v));
    const u128 rhs = W * W * k, h2 = H * H;
    int64_t m = static_cast<int64_t>(
        std::floor(widthByHeight * std::sqrt(static_cast<double>(static_cast<uint64_t>(k)))));
    m = std::clamp<int64_t>(m, 0, static_cast<int64_t>(W));
    while (m > 0 && static_cast<u128>(m) * static_cast<u128>(m) * h2 > rhs) --m;
    while (static_cast<u128>(m + 1) * static_cast<u128>(m + 1) * h2 <= rhs) ++m;
    return {static_cast<int64_t>(CeilDiv(i128{sumX} - 1 - m, 2)),
            static_cast<int64_t>(FloorDiv(i128{sumX} - 1 + m, 2)) + 1};
  };
  const auto emit = [&](TSpanTarget* t, int32_t y, Run s) {
    const int64_t l = std::max<int64_t>(s.l, clip.Left), r = std::min<int64_t>(s.r, clip.Right);
    if (t && l < r) t->Span(y, static_cast<int32_t>(l), static_cast<int32_t>(r));
  };
  const int32_t top = std::max(box.Top, clip.Top), bottom = std::min(box.Bottom, clip.Bottom);
  if (top >= bottom) return;
  const int64_t w = std::max<int64_t>(penWidth, 1);
  // An outline looks at the rows w above and below each drawn row: for pens of a sensible
  // width each row's run is worked out once.
  std::vector<Run> cache;
  const int64_t cacheTop = int64_t{top} - w;
  if (ring && shape == TBoxShape::Ellipse && w <= 4096) {
    cache.resize(static_cast<size_t>(bottom - top + 2 * w));
    for (size_t i = 0; i < cache.size(); ++i) cache[i] = runOf(cacheTop + static_cast<int64_t>(i));
  }
  const auto run = [&](int64_t y) {
    return cache.empty() ? runOf(y) : cache[static_cast<size_t>(y - cacheTop)];
  };
  for (int32_t y = top; y < bottom; ++y) {
    const Run s = run(y);
    if (s.l >= s.r) continue;
    if (!ring) {
      emit(interior, y, s);
      continue;
    }
    // A pixel is inside the outline when the square of radius w around it lies in the
    // shape. Row runs widen towards the middle row and narrow again, so over the rows of
    // that square the tightest bounds are those of its top and bottom rows.
    Run in{0, 0};
    if (y - w >= box.Top && y + w < box.Bottom) {
      const Run up = run(y - w), down = run(y + w);
      if (up.l < up.r && down.l < down.r)
        in = {std::max(up.l, down.l) + w, std::min(up.r, down.r) - w};
    }
    if (in.l >= in.r) {
      emit(ring, y, s);
      continue;
    }
    emit(ring, y, {s.l, in.l});
    emit(interior, y, in);
    emit(ring, y, {in.r, s.r});
  }
}

}  // namespace vd::shapes
