#include "ShapeReference.h"

#include <algorithm>
#include <functional>

namespace vd::ref {

namespace {

__extension__ typedef __int128 i128;

struct Q {  // a point in half pixels: pixel x spans [2x, 2x + 2]
  int64_t X, Y;
};

uint32_t MixRef(uint32_t s, uint32_t d, uint32_t a) {
  return (s * a + d * (255 - a) + 127) / 255;
}

void Put(TDirectDrawSurface& s, int64_t x, int64_t y, uint32_t rgb, uint8_t alpha) {
  if (x < 0 || y < 0 || x >= s.Width() || y >= s.Height()) return;
  const auto px = static_cast<int32_t>(x), py = static_cast<int32_t>(y);
  s.SetPixel(px, py, Blend(s, s.Pixel(px, py), rgb, alpha));
}

// Even-odd: the edges (upper end in, lower end out) crossed at or left of the centre of
// pixel (x, y), counted one by one.
bool InPolygon(const std::vector<Q>& pts, int64_t x, int64_t y) {
  const int64_t cx = 2 * x + 1, cy = 2 * y + 1;
  int crossings = 0;
  for (size_t i = 0; i < pts.size(); ++i) {
    Q a = pts[i], b = pts[(i + 1) % pts.size()];
    if (a.Y == b.Y) continue;
    if (a.Y > b.Y) std::swap(a, b);
    if (cy < a.Y || cy >= b.Y) continue;
    // crossing x = a.X + (cy - a.Y) (b.X - a.X) / (b.Y - a.Y) <= cx
    if (i128{a.X} * (b.Y - a.Y) + i128{cy - a.Y} * (b.X - a.X) <= i128{cx} * (b.Y - a.Y))
      ++crossings;
  }
  return crossings % 2 == 1;
}

// The convex hull by gift wrapping, starting from the lowest-leftmost point.
std::vector<Q> Hull(std::vector<Q> pts) {
  const auto cross = [](Q o, Q a, Q b) {
    return i128{a.X - o.X} * (b.Y - o.Y) - i128{a.Y - o.Y} * (b.X - o.X);
  };
  const auto dist = [](Q a, Q b) { return (a.X - b.X) * (a.X - b.X) + (a.Y - b.Y) * (a.Y - b.Y); };
  Q start = *std::min_element(pts.begin(), pts.end(),
                              [](Q a, Q b) { return a.X != b.X ? a.X < b.X : a.Y < b.Y; });
  std::vector<Q> hull;
  Q cur = start;
  do {
    hull.push_back(cur);
    Q next = pts[0].X == cur.X && pts[0].Y == cur.Y ? pts[1] : pts[0];
    for (const Q& p : pts) {
      if (p.X == cur.X && p.Y == cur.Y) continue;
      const i128 c = cross(cur, next, p);
      if (c < 0 || (c == 0 && dist(cur, p) > dist(cur, next))) next = p;
    }
    cur = next;
  } while (!(cur.X == start.X && cur.Y == start.Y) && hull.size() <= pts.size());
  return hull;
}

// Pixels of a box shape, and whether some pixel within the square of radius w around
// (x, y) lies outside the shape.
bool OnRing(const std::function<bool(int64_t, int64_t)>& in, const TRect& box, int64_t x, int64_t y,
            int64_t w) {
  if (x - w < box.Left || x + w >= box.Right || y - w < box.Top || y + w >= box.Bottom) return true;
  for (int64_t dy = -w; dy <= w; ++dy)
    for (int64_t dx = -w; dx <= w; ++dx)
      if (!in(x + dx, y + dy)) return true;
  return false;
}

void PaintBox(TDirectDrawSurface& s, const TRect& box,
              const std::function<bool(int64_t, int64_t)>& in, const Pen& pen, const Brush& brush) {
  for (int32_t y = 0; y < s.Height(); ++y)
    for (int32_t x = 0; x < s.Width(); ++x) {
      if (!in(x, y)) continue;
      if (!pen.Clear && OnRing(in, box, x, y, std::max(pen.Width, 1)))
        Put(s, x, y, pen.Rgb, 255);
      else if (!brush.Clear)
        Put(s, x, y, brush.Rgb, brush.Alpha);
    }
}

TRect Normal(TRect r) {
  return {std::min(r.Left, r.Right), std::min(r.Top, r.Bottom), std::max(r.Left, r.Right),
          std::max(r.Top, r.Bottom)};
}

}  // namespace

uint32_t Blend(const TDirectDrawSurface& s, uint32_t dst, uint32_t rgb, uint8_t alpha) {
  const uint32_t r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
  switch (s.PixelFormat()) {
    case TSurfacePixelFormat::Indexed8: {
      const uint32_t d = s.PixelToRGB(dst);
      return s.ConvertRGB(static_cast<uint8_t>(MixRef(r, (d >> 16) & 0xFF, alpha)),
                          static_cast<uint8_t>(MixRef(g, (d >> 8) & 0xFF, alpha)),
                          static_cast<uint8_t>(MixRef(b, d & 0xFF, alpha)));
    }
    case TSurfacePixelFormat::RGB555:
      return MixRef(r >> 3, (dst >> 10) & 31, alpha) << 10 |
             MixRef(g >> 3, (dst >> 5) & 31, alpha) << 5 | MixRef(b >> 3, dst & 31, alpha);
    case TSurfacePixelFormat::RGB565:
      return MixRef(r >> 3, (dst >> 11) & 31, alpha) << 11 |
             MixRef(g >> 2, (dst >> 5) & 63, alpha) << 5 | MixRef(b >> 3, dst & 31, alpha);
    case TSurfacePixelFormat::RGB888:
    case TSurfacePixelFormat::XRGB8888:
    case TSurfacePixelFormat::ARGB8888:
      return (dst & 0xFF000000u) | MixRef(r, (dst >> 16) & 0xFF, alpha) << 16 |
             MixRef(g, (dst >> 8) & 0xFF, alpha) << 8 | MixRef(b, dst & 0xFF, alpha);
  }
  return 0;
}

std::vector<TPoint> LinePixels(TPoint a, TPoint b) {
  std::vector<TPoint> out;
  const int64_t dx = int64_t{b.X} - a.X, dy = int64_t{b.Y} - a.Y;
  {
    const int64_t n = std::max(std::llabs(dx), std::llabs(dy));
    for (int64_t i = 0; i < n; ++i) {
      // The exact position along the shorter axis is i * d / n; take the nearer pixel,
      // the larger at a tie.
      const bool xMajor = std::llabs(dx) >= std::llabs(dy);
      const int64_t d = xMajor ? dy : dx;
      const i128 num = i128{i} * d;
      i128 low = num / n;
      if (num % n != 0 && num < 0) --low;  // floor
      const i128 rest = num - low * n;     // 0 <= rest < n
      const int64_t minor = static_cast<int64_t>(2 * rest >= n ? low + 1 : low);
      const int64_t major = i * ((xMajor ? dx : dy) < 0 ? -1 : 1);
      out.push_back(
          xMajor ? TPoint{static_cast<int32_t>(a.X + major), static_cast<int32_t>(a.Y + minor)}
                 : TPoint{static_cast<int32_t>(a.X + minor), static_cast<int32_t>(a.Y + major)});
    }
  }
  return out;
}

void Line(TDirectDrawSurface& s, TPoint a, TPoint b, const Pen& pen) {
  if (pen.Clear) return;
  if (pen.Width <= 1) {
    for (TPoint p : LinePixels(a, b)) Put(s, p.X, p.Y, pen.Rgb, 255);
    return;
  }
  // The square pen at both ends (half pixels around the pixel centres), and its hull.
  const int64_t h = pen.Width;
  std::vector<Q> corners;
  for (TPoint c : {a, b})
    for (int64_t sx : {-h, h})
      for (int64_t sy : {-h, h})
        corners.push_back({2 * int64_t{c.X} + 1 + sx, 2 * int64_t{c.Y} + 1 + sy});
  const std::vector<Q> hull = Hull(corners);
  for (int32_t y = 0; y < s.Height(); ++y)
    for (int32_t x = 0; x < s.Width(); ++x)
      if (InPolygon(hull, x, y)) Put(s, x, y, pen.Rgb, 255);
}

void FillRect(TDirectDrawSurface& s, const TRect& r, const Brush& brush) {
  if (brush.Clear) return;
  for (int32_t y = 0; y < s.Height(); ++y)
    for (int32_t x = 0; x < s.Width(); ++x)
      if (x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom)
        Put(s, x, y, brush.Rgb, brush.Alpha);
}

void Rectangle(TDirectDrawSurface& s, TRect box, const Pen& pen, const Brush& brush) {
  box = Normal(box);
  PaintBox(
      s, box,
      [&](int64_t x, int64_t y) {
        return x >= box.Left && x < box.Right && y >= box.Top && y < box.Bottom;
      },
      pen, brush);
}

void Ellipse(TDirectDrawSurface& s, TRect box, const Pen& pen, const Brush& brush) {
  box = Normal(box);
  // Centre offsets in half pixels against the half axes W and H (also in half pixels).
  const i128 W = int64_t{box.Right} - box.Left, H = int64_t{box.Bottom} - box.Top;
  const auto in = [&](int64_t x, int64_t y) {
    if (x < box.Left || x >= box.Right || y < box.Top || y >= box.Bottom) return false;
    const i128 u = 2 * x + 1 - (int64_t{box.Left} + box.Right);
    const i128 v = 2 * y + 1 - (int64_t{box.Top} + box.Bottom);
    return u * u * H * H + v * v * W * W <= W * W * H * H;
  };
  PaintBox(s, box, in, pen, brush);
}

void Polygon(TDirectDrawSurface& s, const std::vector<TPoint>& points, const Pen& pen,
             const Brush& brush) {
  if (!brush.Clear && points.size() >= 3) {
    std::vector<Q> pts;
    for (TPoint p : points) pts.push_back({2 * int64_t{p.X}, 2 * int64_t{p.Y}});
    for (int32_t y = 0; y < s.Height(); ++y)
      for (int32_t x = 0; x < s.Width(); ++x)
        if (InPolygon(pts, x, y)) Put(s, x, y, brush.Rgb, brush.Alpha);
  }
  for (size_t i = 0; i < points.size(); ++i)
    Line(s, points[i], points[(i + 1) % points.size()], pen);
}

}  // namespace vd::ref
