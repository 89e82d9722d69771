// Figure: a tiny signed-distance renderer that turns a figure built from rounded solids into
// a pixel-art sprite: three-quarter top-down orthographic view, light from the upper left,
// shading quantised to a few tones per material, dark outlines and a dithered ground shadow.
//
// A figure is built in its own frame: x to its right, y forward, z up, feet at the origin,
// one unit = one pixel. The renderer turns it about z to face any direction.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "tools/assetgen/Raster.h"

namespace vd::assetgen {

struct Vec3 {
  double x = 0, y = 0, z = 0;
};
inline Vec3 operator+(Vec3 a, Vec3 b) {
  return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline Vec3 operator-(Vec3 a, Vec3 b) {
  return {a.x - b.x, a.y - b.y, a.z - b.z};
}
inline Vec3 operator*(Vec3 a, double s) {
  return {a.x * s, a.y * s, a.z * s};
}
inline Vec3 operator*(double s, Vec3 a) {
  return a * s;
}
inline double Dot(Vec3 a, Vec3 b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline Vec3 Cross(Vec3 a, Vec3 b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline double Length(Vec3 a) {
  return Sqrt(Dot(a, a));
}
inline Vec3 Normalize(Vec3 a) {
  const double l = Length(a);
  return l > 0 ? a * (1.0 / l) : a;
}

// Four tones of a material, darkest first; `Shine` adds a highlight on curved metal.
// `MinTone` keeps a material out of the darkest tones: a face turned from the light still
// reads as a face instead of melting into the outline.
struct Material {
  Rgb Tone[4];
  double Shine = 0;     // 0 matte, 1 polished
  int32_t MinTone = 0;  // 0 to 3
};

// One rounded solid of a figure.
struct Solid {
  enum Kind { Sphere, Capsule, Cone, Ellipsoid, Box, Cylinder } Shape = Sphere;
  Vec3 A, B;              // centre (or start), end of the axis for Capsule and Cone
  double R1 = 1, R2 = 1;  // radii at A and B; Box and Cylinder: corner rounding in R1
  Vec3 AxisX{1, 0, 0}, AxisY{0, 1, 0}, AxisZ{0, 0, 1};  // frame of Ellipsoid, Box, Cylinder
  Vec3 Half{1, 1, 1};    // half sizes along that frame (Cylinder: radius in x, half height in z)
  bool Clipped = false;  // keep only where Dot(p, ClipNormal) <= ClipOffset
  Vec3 ClipNormal;
  double ClipOffset = 0;
  int32_t MaterialIndex = 0;
  // Optional: chooses the material by the figure-frame point (stripes, emblems).
  std::function<int32_t(const Vec3&)> Paint;

  // Filled in by Figure::Add.
  Vec3 BoundCentre;
  double BoundRadius = 0;
};

class Figure {
 public:
  void Add(Solid s);
  static Solid MakeSphere(Vec3 c, double r, int32_t mat);
  static Solid MakeCapsule(Vec3 a, Vec3 b, double r, int32_t mat);
  static Solid MakeCone(Vec3 a, Vec3 b, double ra, double rb, int32_t mat);
  // An ellipsoid or box whose local z axis points along `up`, x along `right` (made
  // orthogonal to `up`).
  static Solid MakeEllipsoid(Vec3 c, Vec3 half, Vec3 up, Vec3 right, int32_t mat);
  static Solid MakeBox(Vec3 c, Vec3 half, Vec3 up, Vec3 right, double round, int32_t mat);
  static Solid MakeCylinder(Vec3 c, double radius, double halfHeight, Vec3 axis, double round,
                            int32_t mat);

  // Distance from `p` to the figure and the material there.
  double Distance(const Vec3& p, int32_t* material) const;

  const std::vector<Solid>& Solids() const { return solids_; }

 private:
  std::vector<Solid> solids_;
};

struct RenderSettings {
  int32_t Width = 40, Height = 50;
  double AnchorX = 20, AnchorY = 45;  // where the figure's origin (its feet) lands
  double Elevation = 0.52;            // view angle below the horizon, radians
  double Yaw = 0;                     // facing: 0 away from the viewer (up), pi/2 right
  Rgb Outline{26, 18, 22};
  Rgb Shadow{22, 34, 18};
  double ShadowRadiusX = 9, ShadowRadiusY = 3.5;
};

// Renders the figure on the transparent colour. When `materialMap` is given it receives, per
// pixel in reading order, the index of the material seen there, or -1 where no solid is seen
// (outline, shadow, background).
RgbImage RenderFigure(const Figure& figure, const std::vector<Material>& materials,
                      const RenderSettings& settings, std::vector<int32_t>* materialMap = nullptr);

}  // namespace vd::assetgen
