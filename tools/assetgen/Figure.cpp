/*
 * Renders a figure by marching one parallel ray per pixel through the signed distance field of its
 * solids. Figure::Add stores each solid with a bounding sphere, Figure::Distance returns the
 * nearest surface and its material, and RenderFigure works in two passes. The first records hit,
 * material, tone and depth per pixel; the second turns these samples into colours, since outlines
 * and separating lines depend on neighbouring pixels.
 */
#include "tools/assetgen/Figure.h"

#include <algorithm>

namespace vd::assetgen {

namespace {

Vec3 Abs(Vec3 v) {
  return {v.x < 0 ? -v.x : v.x, v.y < 0 ? -v.y : v.y, v.z < 0 ? -v.z : v.z};
}
Vec3 Max0(Vec3 v) {
  return {std::max(v.x, 0.0), std::max(v.y, 0.0), std::max(v.z, 0.0)};
}
double Max3(Vec3 v) {
  return std::max(v.x, std::max(v.y, v.z));
}

// The axes are orthonormal, so three dot products give local coordinates and distances stay
// unchanged.
Vec3 InFrame(const Solid& s, Vec3 p) {
  const Vec3 q = p - s.A;
  return {Dot(q, s.AxisX), Dot(q, s.AxisY), Dot(q, s.AxisZ)};
}

// Measures to the nearest point of the segment, with h clamped to its ends. The ends must differ,
// as the squared length is a divisor.
double CapsuleDistance(Vec3 p, Vec3 a, Vec3 b, double r) {
  const Vec3 pa = p - a, ba = b - a;
  const double h = Clamp(Dot(pa, ba) / Dot(ba, ba), 0.0, 1.0);
  return Length(pa - ba * h) - r;
}

// A capsule whose radius changes linearly from one end to the other (a rounded cone).
double ConeDistance(Vec3 p, Vec3 a, Vec3 b, double r1, double r2) {
  // Works in values scaled by the squared axis length and divides at the end. The two tests pick
  // the cap at b, then the cap at a; otherwise the slanted side is nearest. With a at the origin,
  // b = (0, 0, 4) and radii 2 and 1, the point (5, 0, 2) fails both tests and gets about 3.34 from
  // the side. The ends must differ here too.
  const Vec3 ba = b - a;
  const double l2 = Dot(ba, ba);
  const double rr = r1 - r2;
  const double a2 = l2 - rr * rr;
  const double il2 = 1.0 / l2;
  const Vec3 pa = p - a;
  const double y = Dot(pa, ba);
  const double z = y - l2;
  const Vec3 w = pa * l2 - ba * y;
  const double x2 = Dot(w, w);
  const double y2 = y * y * l2;
  const double z2 = z * z * l2;
  const double k = (rr > 0 ? 1 : (rr < 0 ? -1 : 0)) * rr * rr * x2;
  if ((z > 0 ? 1 : (z < 0 ? -1 : 0)) * a2 * z2 > k) return Sqrt(x2 + z2) * il2 - r2;
  if ((y > 0 ? 1 : (y < 0 ? -1 : 0)) * a2 * y2 < k) return Sqrt(x2 + y2) * il2 - r1;
  return (Sqrt(x2 * a2 * il2) + y * rr) * il2 - r1;
}

// Negative inside the solid, zero on its surface, positive outside.
double SolidDistance(const Solid& s, Vec3 p) {
  switch (s.Shape) {
    case Solid::Sphere:
      return Length(p - s.A) - s.R1;
    case Solid::Capsule:
      return CapsuleDistance(p, s.A, s.B, s.R1);
    case Solid::Cone:
      return ConeDistance(p, s.A, s.B, s.R1, s.R2);
    case Solid::Ellipsoid: {
      // An estimate, not an exact distance: the scaled radius less one, divided by its rate of
      // change. At the centre that would be 0 / 0, so the smallest half size is returned, negated.
      const Vec3 q = InFrame(s, p);
      const Vec3 q1{q.x / s.Half.x, q.y / s.Half.y, q.z / s.Half.z};
      const Vec3 q2{q1.x / s.Half.x, q1.y / s.Half.y, q1.z / s.Half.z};
      const double k0 = Length(q1), k1 = Length(q2);
      if (k1 == 0) return -std::min(s.Half.x, std::min(s.Half.y, s.Half.z));
      return k0 * (k0 - 1.0) / k1;
    }
    case Solid::Box: {
      // The core is shrunk by the rounding radius and then grown again, so Half remains the outer
      // size. With Half 3 and rounding 1, a point 5 out along an axis gives 5 - 2 - 1 = 2.
      const Vec3 q = Abs(InFrame(s, p)) - (s.Half - Vec3{s.R1, s.R1, s.R1});
      return Length(Max0(q)) + std::min(Max3(q), 0.0) - s.R1;
    }
    case Solid::Cylinder: {
      const Vec3 q = InFrame(s, p);
      // The box method in two dimensions: distance from the axis, and height along it.
      const double dr = Sqrt(q.x * q.x + q.y * q.y) - (s.Half.x - s.R1);
      const double dz = (q.z < 0 ? -q.z : q.z) - (s.Half.z - s.R1);
      const double ox = std::max(dr, 0.0), oz = std::max(dz, 0.0);
      return std::min(std::max(dr, dz), 0.0) + Sqrt(ox * ox + oz * oz) - s.R1;
    }
  }
  return 1e9;
}

// Removes from `right` its part along `up`, so the two must not be parallel, or no x axis is left.
void SetFrame(Solid& s, Vec3 up, Vec3 right) {
  s.AxisZ = Normalize(up);
  s.AxisX = Normalize(right - s.AxisZ * Dot(right, s.AxisZ));
  s.AxisY = Cross(s.AxisZ, s.AxisX);
}

}  // namespace

// The bounding sphere is computed once, here, so a solid's shape must be final before it is added.
// Clipping is ignored, which can only leave the sphere larger than needed.
void Figure::Add(Solid s) {
  switch (s.Shape) {
    case Solid::Sphere:
      s.BoundCentre = s.A, s.BoundRadius = s.R1;
      break;
    case Solid::Capsule:
    case Solid::Cone:
      // Reaches past both ends: an axis of length 6 with radius 2 gives 3 + 2 = 5 around its
      // midpoint.
      s.BoundCentre = (s.A + s.B) * 0.5;
      s.BoundRadius = Length(s.B - s.A) * 0.5 + std::max(s.R1, s.R2);
      break;
    case Solid::Ellipsoid:
      s.BoundCentre = s.A;
      s.BoundRadius = std::max(s.Half.x, std::max(s.Half.y, s.Half.z));
      break;
    case Solid::Box:
      s.BoundCentre = s.A, s.BoundRadius = Length(s.Half);
      break;
    case Solid::Cylinder:
      s.BoundCentre = s.A;
      s.BoundRadius = Sqrt(s.Half.x * s.Half.x + s.Half.z * s.Half.z);
      break;
  }
  solids_.push_back(std::move(s));
}

Solid Figure::MakeSphere(Vec3 c, double r, int32_t mat) {
  Solid s;
  s.Shape = Solid::Sphere, s.A = c, s.R1 = r, s.MaterialIndex = mat;
  return s;
}

Solid Figure::MakeCapsule(Vec3 a, Vec3 b, double r, int32_t mat) {
  Solid s;
  s.Shape = Solid::Capsule, s.A = a, s.B = b, s.R1 = s.R2 = r, s.MaterialIndex = mat;
  return s;
}

Solid Figure::MakeCone(Vec3 a, Vec3 b, double ra, double rb, int32_t mat) {
  Solid s;
  s.Shape = Solid::Cone, s.A = a, s.B = b, s.R1 = ra, s.R2 = rb, s.MaterialIndex = mat;
  return s;
}

Solid Figure::MakeEllipsoid(Vec3 c, Vec3 half, Vec3 up, Vec3 right, int32_t mat) {
  Solid s;
  s.Shape = Solid::Ellipsoid, s.A = c, s.Half = half, s.MaterialIndex = mat;
  SetFrame(s, up, right);
  return s;
}

Solid Figure::MakeBox(Vec3 c, Vec3 half, Vec3 up, Vec3 right, double round, int32_t mat) {
  Solid s;
  s.Shape = Solid::Box, s.A = c, s.Half = half, s.R1 = round, s.MaterialIndex = mat;
  SetFrame(s, up, right);
  return s;
}

Solid Figure::MakeCylinder(Vec3 c, double radius, double halfHeight, Vec3 axis, double round,
                           int32_t mat) {
  Solid s;
  s.Shape = Solid::Cylinder, s.A = c, s.Half = {radius, radius, halfHeight}, s.R1 = round;
  s.MaterialIndex = mat;
  const Vec3 n = Normalize(axis);
  // Any direction across the axis will do for a round solid; y replaces x when the axis runs
  // nearly along x.
  SetFrame(s, n, (n.x < 0.9 && n.x > -0.9) ? Vec3{1, 0, 0} : Vec3{0, 1, 0});
  return s;
}

double Figure::Distance(const Vec3& p, int32_t* material) const {
  double best = 1e9;
  const Solid* hit = nullptr;
  for (const Solid& s : solids_) {
    // A solid is no nearer than its bounding sphere: centre 12 away, radius 5 and best 6 give 7,
    // so it is skipped.
    if (Length(p - s.BoundCentre) - s.BoundRadius >= best) continue;
    double d = SolidDistance(s, p);
    // The maximum intersects the solid with the half-space. ClipNormal must have unit length for
    // this to be a distance.
    if (s.Clipped) d = std::max(d, Dot(p, s.ClipNormal) - s.ClipOffset);
    // The strict comparison lets the solid added first win a tie.
    if (d < best) best = d, hit = &s;
  }
  // With no solid found, `material` is left untouched.
  if (material && hit) *material = hit->Paint ? hit->Paint(p) : hit->MaterialIndex;
  return best;
}

// Every material index, including those Paint returns, must be valid in `materials`.
RgbImage RenderFigure(const Figure& figure, const std::vector<Material>& materials,
                      const RenderSettings& st, std::vector<int32_t>* materialMap) {
  const int32_t w = st.Width, h = st.Height;
  const double ce = Cos(st.Elevation), se = Sin(st.Elevation);
  const Vec3 dirW{0, ce, -se}, upW{0, se, ce}, rightW{1, 0, 0};
  const double cy = Cos(st.Yaw), sy = Sin(st.Yaw);
  const Vec3 fwd{sy, cy, 0}, side{cy, -sy, 0};
  // Turns the rays and the light into the figure's frame instead of turning the solids, so the
  // light stays fixed to the picture at every yaw.
  auto toLocal = [&](Vec3 v) { return Vec3{Dot(v, side), Dot(v, fwd), v.z}; };
  const Vec3 dir = toLocal(dirW);
  // Light from the upper left of the picture, a little from the viewer's side.
  const Vec3 light = toLocal(Normalize(Vec3{-0.62, -0.42, 0.66}));
  const Vec3 view = dir * -1.0;

  // The box around every solid, for a quick miss test per ray.
  Vec3 lo{1e9, 1e9, 1e9}, hi{-1e9, -1e9, -1e9};
  for (const Solid& s : figure.Solids()) {
    lo = {std::min(lo.x, s.BoundCentre.x - s.BoundRadius),
          std::min(lo.y, s.BoundCentre.y - s.BoundRadius),
          std::min(lo.z, s.BoundCentre.z - s.BoundRadius)};
    hi = {std::max(hi.x, s.BoundCentre.x + s.BoundRadius),
          std::max(hi.y, s.BoundCentre.y + s.BoundRadius),
          std::max(hi.z, s.BoundCentre.z + s.BoundRadius)};
  }

  struct Sample {
    bool Hit = false;
    int32_t Mat = 0, Tone = 0;
    double Depth = 0;
  };
  std::vector<Sample> samples(static_cast<size_t>(w) * h);

  for (int32_t py = 0; py < h; ++py) {
    for (int32_t px = 0; px < w; ++px) {
      // Rays pass through pixel centres. Picture rows run downwards, hence the reversed
      // subtraction for su.
      const double sx = px + 0.5 - st.AnchorX, su = st.AnchorY - (py + 0.5);
      // Rays start 100 units before the plane through the figure's origin; solids must lie beyond
      // that start, as t is never negative.
      const Vec3 origin = toLocal(rightW * sx + upW * su - dirW * 100.0);
      // Slab test against the bounding box.
      double t0 = 0, t1 = 1e9;
      const double o[3] = {origin.x, origin.y, origin.z}, d[3] = {dir.x, dir.y, dir.z};
      const double l[3] = {lo.x, lo.y, lo.z}, u[3] = {hi.x, hi.y, hi.z};
      bool miss = false;
      for (int k = 0; k < 3 && !miss; ++k) {
        // A ray parallel to these two faces cannot be divided by its direction; it misses only if
        // it starts outside them.
        if (d[k] > -1e-12 && d[k] < 1e-12) {
          if (o[k] < l[k] || o[k] > u[k]) miss = true;
          continue;
        }
        double a = (l[k] - o[k]) / d[k], b = (u[k] - o[k]) / d[k];
        if (a > b) std::swap(a, b);
        t0 = std::max(t0, a);
        t1 = std::min(t1, b);
        if (t0 > t1) miss = true;
      }
      if (miss) continue;
      double t = t0;
      // Marches from the box entry by the distance to the nearest surface, and gives up after 160
      // steps or on leaving the box.
      for (int step = 0; step < 160 && t <= t1; ++step) {
        const Vec3 p = origin + dir * t;
        const double dist = figure.Distance(p, nullptr);
        if (dist < 0.004) {
          Sample& smp = samples[static_cast<size_t>(py) * w + px];
          smp.Hit = true;
          smp.Depth = t;
          // The material is asked for only at the hit, so Paint does not run on every step.
          figure.Distance(p, &smp.Mat);
          const double e = 0.01;
          // The four offsets sum to zero, so the distance common to all samples cancels and the
          // sum points along the surface normal.
          const Vec3 k1{1, -1, -1}, k2{-1, -1, 1}, k3{-1, 1, -1}, k4{1, 1, 1};
          const Vec3 n = Normalize(k1 * figure.Distance(p + k1 * e, nullptr) +
                                   k2 * figure.Distance(p + k2 * e, nullptr) +
                                   k3 * figure.Distance(p + k3 * e, nullptr) +
                                   k4 * figure.Distance(p + k4 * e, nullptr));
          const double lam = std::max(0.0, Dot(n, light));
          const double sky = std::max(0.0, n.z);
          // A face pointing straight up gets about 0.14 + 0.46 + 0.22 = 0.82, which is tone 2; one
          // turned from both light and sky gets 0.14, tone 0.
          const double v = 0.14 + 0.70 * lam + 0.22 * sky;
          int32_t tone = v < 0.36 ? 0 : (v < 0.60 ? 1 : (v < 0.86 ? 2 : 3));
          const Material& m = materials[static_cast<size_t>(smp.Mat)];
          if (m.Shine > 0) {
            // The light direction mirrored about the normal; the highlight is strongest where it
            // points at the viewer.
            const Vec3 r = n * (2.0 * Dot(n, light)) - light;
            double sp = std::max(0.0, Dot(r, view));
            sp *= sp, sp *= sp, sp *= sp;  // eighth power
            if (sp * m.Shine > 0.35)
              tone = 3;
            else if (tone == 3 && m.Shine > 0.5)
              tone = 2;  // metal: highlight only where it shines
          }
          // Applied last, so the minimum also holds after the highlight rule has lowered a tone.
          tone = std::max(tone, m.MinTone);
          smp.Tone = tone;
          break;
        }
        // The shortened step allows for distances that are only estimates; the minimum keeps a
        // grazing ray moving.
        t += std::max(dist * 0.9, 0.002);
      }
    }
  }

  if (materialMap) {
    materialMap->assign(samples.size(), -1);
    for (size_t i = 0; i < samples.size(); ++i)
      if (samples[i].Hit) (*materialMap)[i] = samples[i].Mat;
  }

  RgbImage out(w, h);
  auto at = [&](int32_t x, int32_t y) -> const Sample* {
    if (x < 0 || y < 0 || x >= w || y >= h) return nullptr;
    return &samples[static_cast<size_t>(y) * w + x];
  };
  const int32_t nx[4] = {1, -1, 0, 0}, ny[4] = {0, 0, 1, -1};
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      const Sample& s = *at(x, y);
      if (s.Hit) {
        const Material& m = materials[static_cast<size_t>(s.Mat)];
        // A part seen just behind a nearer one gets a dark line, which keeps limbs apart.
        bool behind = false;
        for (int k = 0; k < 4; ++k) {
          const Sample* q = at(x + nx[k], y + ny[k]);
          // The farther pixel takes the line: at depth 103, a neighbour at 100 is below 100.4 and
          // counts as in front.
          if (q && q->Hit && q->Depth < s.Depth - 2.6) behind = true;
        }
        Rgb c = m.Tone[s.Tone];
        if (behind) c = MixRgb(m.Tone[0], st.Outline, 0.45);
        out.At(x, y) = AwayFromKey(c);
        continue;
      }
      // The outline falls on empty pixels beside the figure, so it covers none of it and widens
      // the silhouette by one pixel.
      bool edge = false;
      for (int k = 0; k < 4; ++k) {
        const Sample* q = at(x + nx[k], y + ny[k]);
        if (q && q->Hit) edge = true;
      }
      if (edge) {
        out.At(x, y) = AwayFromKey(st.Outline);
        continue;
      }
      // Dithered shadow on the ground, cast to the lower right, away from the light.
      const double ex = (x + 0.5 - (st.AnchorX + 2.0)) / st.ShadowRadiusX;
      // Only pixels that are neither figure nor outline get here, so the shadow stays behind both.
      // Both shadow radii are divisors and must not be zero.
      const double ey = (y + 0.5 - (st.AnchorY + 0.5)) / st.ShadowRadiusY;
      if (ex * ex + ey * ey <= 1.0 && ((x + y) & 1) == 0) out.At(x, y) = AwayFromKey(st.Shadow);
    }
  }
  return out;
}

}  // namespace vd::assetgen
