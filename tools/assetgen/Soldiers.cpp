#include "tools/assetgen/Soldiers.h"

#include <algorithm>

#include "tools/assetgen/Figure.h"

namespace vd::assetgen {

namespace {

// Material slots shared by both soldiers.
enum Mat : int32_t {
  kSkin,
  kEye,
  kSteel,
  kMail,
  kCloth,
  kClothTrim,
  kLeather,
  kBoots,
  kHose,
  kWood,
  kString,
  kGold,
  kFeather,
  kFletch,
  kHair,
  kMatCount
};

// Four tones per material, darkest first; the two soldiers differ in cloth and hose.
std::vector<Material> SoldierMaterials(SoldierKind kind) {
  std::vector<Material> m(kMatCount);
  // Skin never takes its darkest tone, so a face on the shaded side still shows.
  m[kSkin] = {{{98, 56, 42}, {164, 104, 74}, {212, 150, 110}, {238, 190, 150}}, 0, 2};
  m[kEye] = {{{22, 14, 16}, {22, 14, 16}, {30, 20, 22}, {40, 28, 30}}};
  m[kSteel] = {{{46, 52, 66}, {98, 108, 126}, {156, 166, 182}, {226, 232, 242}}, 1.0};
  m[kMail] = {{{40, 42, 52}, {78, 82, 96}, {118, 124, 138}, {168, 174, 188}}, 0.4};
  m[kLeather] = {{{56, 34, 22}, {100, 64, 38}, {142, 98, 58}, {178, 134, 86}}};
  m[kBoots] = {{{36, 24, 18}, {66, 44, 28}, {98, 68, 42}, {130, 96, 62}}};
  m[kWood] = {{{78, 46, 22}, {128, 82, 38}, {174, 122, 58}, {210, 164, 96}}};
  m[kString] = {{{140, 136, 120}, {190, 186, 168}, {226, 224, 210}, {248, 246, 234}}};
  m[kGold] = {{{108, 76, 20}, {172, 130, 36}, {220, 184, 70}, {246, 224, 138}}, 0.6};
  m[kFeather] = {{{150, 150, 142}, {200, 200, 192}, {236, 236, 228}, {252, 252, 246}}};
  m[kFletch] = {{{112, 22, 24}, {172, 38, 36}, {214, 74, 58}, {238, 124, 98}}};
  m[kHair] = {{{104, 50, 20}, {156, 84, 36}, {200, 124, 58}, {228, 166, 92}}};
  if (kind == SoldierKind::Archer) {
    // Hood and cape in a deep blue-green that stands off the grass; tan leather jerkin.
    m[kCloth] = {{{18, 46, 50}, {30, 84, 86}, {50, 124, 118}, {96, 170, 150}}};
    m[kClothTrim] = {{{84, 60, 36}, {140, 104, 62}, {190, 152, 96}, {224, 196, 138}}};
    m[kHose] = {{{40, 46, 30}, {66, 76, 46}, {96, 106, 64}, {128, 138, 88}}};
  } else {
    // Red tabard over mail.
    m[kCloth] = {{{76, 16, 20}, {136, 30, 32}, {186, 52, 46}, {222, 98, 80}}};
    m[kClothTrim] = m[kGold];
    m[kHose] = {{{42, 38, 38}, {70, 64, 60}, {100, 92, 84}, {130, 120, 108}}};
  }
  return m;
}

// The joints of one walking pose, in the figure's frame.
struct Pose {
  double HipZ;
  Vec3 Hip[2], Knee[2], Ankle[2], Toe[2];  // [0] left (x < 0), [1] right
  double Swing[2];                         // thigh angle per leg, forward positive
  double Lean;
};

Pose WalkPose(int32_t frame) {
  const double phase = 2.0 * kPi * frame / kSoldierFrames;
  const double thigh = 8.4, shin = 8.2;
  Pose p{};
  double lowest = 1e9;
  double bend[2];
  for (int i = 0; i < 2; ++i) {
    const double psi = phase + (i == 0 ? 0.0 : kPi);
    p.Swing[i] = 0.42 * Sin(psi);
    // The knee bends while the leg swings forward.
    bend[i] = 0.75 * std::max(0.0, Cos(psi));
    const double drop = thigh * Cos(p.Swing[i]) + shin * Cos(p.Swing[i] - bend[i]);
    lowest = std::min(lowest, -drop);
  }
  // The supporting leg reaches the ground: the hips ride up and down with the stride.
  p.HipZ = 1.6 - lowest;
  for (int i = 0; i < 2; ++i) {
    const double sx = i == 0 ? -3.0 : 3.0;
    const double a = p.Swing[i], b = a - bend[i];
    p.Hip[i] = {sx, 0, p.HipZ};
    p.Knee[i] = p.Hip[i] + Vec3{0, Sin(a), -Cos(a)} * thigh;
    p.Ankle[i] = p.Knee[i] + Vec3{0, Sin(b), -Cos(b)} * shin;
    const double footPitch = std::max(-0.3, std::min(0.5, b * 0.8));
    p.Toe[i] = p.Ankle[i] + Vec3{0, Cos(footPitch), Sin(footPitch)} * 3.4;
  }
  p.Lean = 0.10;
  return p;
}

// Shoulder, elbow and hand of an arm that swings against the leg of its side.
struct Arm {
  Vec3 Shoulder, Elbow, Hand;
};

Arm SwingingArm(const Pose& p, int side, double shoulderX, double amount) {
  const double sx = side == 0 ? -1.0 : 1.0;
  const double g = -amount * p.Swing[side];
  Arm a;
  a.Shoulder = {sx * shoulderX, 0.2, p.HipZ + 11.6};
  a.Elbow = a.Shoulder + Normalize(Vec3{sx * 0.22, Sin(g), -Cos(g)}) * 6.4;
  const double f = g + 0.55;
  a.Hand = a.Elbow + Normalize(Vec3{sx * 0.05, Sin(f), -Cos(f)}) * 5.8;
  return a;
}

void AddLegs(Figure& fig, const Pose& p) {
  for (int i = 0; i < 2; ++i) {
    fig.Add(Figure::MakeCone(p.Hip[i], p.Knee[i], 2.8, 2.3, kHose));
    fig.Add(Figure::MakeCone(p.Knee[i], p.Ankle[i], 2.5, 2.0, kBoots));
    fig.Add(Figure::MakeCone(p.Ankle[i] + Vec3{0, -0.6, 0}, p.Toe[i], 2.1, 1.7, kBoots));
  }
}

void AddHead(Figure& fig, Vec3 head, double eyes) {
  fig.Add(Figure::MakeSphere(head, 5.0, kSkin));
  for (int s = -1; s <= 1; s += 2)
    fig.Add(Figure::MakeSphere(head + Vec3{s * 1.8, 4.4, eyes}, 0.8, kEye));
  fig.Add(Figure::MakeSphere(head + Vec3{0, 4.9, eyes - 1.2}, 0.9, kSkin));  // nose
}

void AddArm(Figure& fig, const Arm& a, int32_t sleeve, int32_t cuff) {
  fig.Add(Figure::MakeCone(a.Shoulder, a.Elbow, 2.1, 1.8, sleeve));
  fig.Add(Figure::MakeCone(a.Elbow, a.Hand, 1.8, 1.6, cuff));
  fig.Add(Figure::MakeSphere(a.Hand, 1.9, kLeather));
}

Figure BuildGrunt(int32_t frame) {
  const Pose p = WalkPose(frame);
  Figure fig;
  AddLegs(fig, p);
  const double z = p.HipZ;
  const Vec3 up = Normalize(Vec3{0, p.Lean, 1});

  // Mail body under a red tabard, a belt and a tabard skirt.
  Solid body = Figure::MakeEllipsoid({0, 0.4, z + 6.4}, {6.8, 4.5, 6.8}, up, {1, 0, 0}, kMail);
  body.Paint = [](const Vec3& q) { return (q.x > -3.6 && q.x < 3.6) ? kCloth : kMail; };
  fig.Add(body);
  fig.Add(Figure::MakeEllipsoid({0, 0, z + 0.6}, {5.4, 3.8, 3.0}, {0, 0, 1}, {1, 0, 0}, kMail));
  Solid skirt = Figure::MakeCone({0, 0.2, z + 2.6}, {0, 0.2, z - 3.6}, 5.6, 6.0, kCloth);
  skirt.Paint = [z](const Vec3& q) { return q.z < z - 3.0 ? kClothTrim : kCloth; };
  fig.Add(skirt);
  fig.Add(Figure::MakeCylinder({0, 0.3, z + 2.8}, 6.0, 0.8, {0, 0, 1}, 0.4, kLeather));
  fig.Add(Figure::MakeSphere({0, 5.0, z + 2.8}, 1.0, kGold));  // buckle

  // Steel pauldrons.
  for (int s = -1; s <= 1; s += 2)
    fig.Add(Figure::MakeEllipsoid({s * 6.4, 0.2, z + 10.6}, {3.6, 3.4, 2.6}, {s * 0.35, 0, 1},
                                  {0, 1, 0}, kSteel));

  // Head with a nasal helm topped by a spike, over a mail coif that covers the back of the
  // head and the neck: from behind only steel and mail show, so walking away reads as such.
  const Vec3 head{0, 0.8, z + 17.4};
  fig.Add(Figure::MakeCapsule({0, 0.3, z + 11.5}, {0, 0.5, z + 13.5}, 2.2, kMail));
  AddHead(fig, head, -0.2);
  Solid coif = Figure::MakeSphere(head + Vec3{0, -0.4, -0.3}, 5.3, kMail);
  coif.Clipped = true, coif.ClipNormal = {0, 1, 0}, coif.ClipOffset = head.y + 1.2;
  fig.Add(coif);
  fig.Add(Figure::MakeEllipsoid(head + Vec3{0, 3.3, -4.3}, {2.6, 1.8, 1.5}, {0, 0.4, 1}, {1, 0, 0},
                                kHair));  // beard
  Solid helm = Figure::MakeSphere(head + Vec3{0, -0.2, 0.5}, 5.3, kSteel);
  helm.Clipped = true, helm.ClipNormal = {0, 0, -1}, helm.ClipOffset = -(head.z + 1.2);
  fig.Add(helm);
  fig.Add(Figure::MakeCylinder(head + Vec3{0, -0.2, 1.2}, 5.6, 0.45, {0, 0, 1}, 0.3, kSteel));
  fig.Add(Figure::MakeBox(head + Vec3{0, 5.1, 0.1}, {0.5, 0.45, 1.1}, {0, 0, 1}, {1, 0, 0}, 0.2,
                          kSteel));
  fig.Add(Figure::MakeCone(head + Vec3{0, -0.3, 4.6}, head + Vec3{0, -0.6, 7.4}, 1.3, 0.3, kSteel));

  // Left arm behind a round shield.
  const Arm left = SwingingArm(p, 0, 6.6, 0.15);
  AddArm(fig, left, kMail, kLeather);
  const Vec3 shieldAxis = Normalize(Vec3{-1, 0.28, 0});
  const Vec3 shieldCentre = left.Elbow + Vec3{-2.4, 1.8, -0.5};
  Solid shield = Figure::MakeCylinder(shieldCentre, 6.4, 0.7, shieldAxis, 0.4, kCloth);
  {
    const Vec3 c = shieldCentre, n = shieldAxis;
    const Vec3 v = Normalize(Cross(n, Vec3{0, 0, 1}));
    const Vec3 u = Cross(v, n);
    shield.Paint = [c, n, u, v](const Vec3& q) {
      const Vec3 d = q - c;
      const double a = Dot(d, u), b = Dot(d, v);
      if (Dot(d, n) < 0.2) return kWood;  // the back of the shield
      if (a * a + b * b > 5.2 * 5.2) return kSteel;
      if ((a > -1.0 && a < 1.0) || (b > -1.0 && b < 1.0)) return kGold;
      return kCloth;
    };
  }
  fig.Add(shield);
  fig.Add(Figure::MakeSphere(shieldCentre + shieldAxis * 0.9, 1.5, kSteel));  // boss

  // Right arm carries the axe forward, its blade up.
  const double sway = 0.08 * Sin(2.0 * kPi * frame / kSoldierFrames);
  Arm right;
  right.Shoulder = {6.6, 0.2, z + 11.6};
  right.Elbow = right.Shoulder + Vec3{1.0, 1.2 + sway * 4, -6.0};
  right.Hand = right.Elbow + Vec3{0.2, 5.2, 0.8};
  AddArm(fig, right, kMail, kLeather);
  const Vec3 haft = Normalize(Vec3{0.05, 0.30 + sway, 1});
  const Vec3 top = right.Hand + haft * 12.5;
  fig.Add(Figure::MakeCapsule(right.Hand - haft * 4.0, top, 0.8, kWood));
  const Vec3 bladeDir = Normalize(Cross(haft, Vec3{1, 0, 0}));
  Solid blade = Figure::MakeEllipsoid(top - haft * 2.4 + bladeDir * 3.0, {0.9, 2.2, 4.4}, haft,
                                      {1, 0, 0}, kSteel);
  fig.Add(blade);
  fig.Add(Figure::MakeBox(top - haft * 2.2 + bladeDir * 0.4, {0.8, 0.9, 1.6}, haft, {1, 0, 0}, 0.2,
                          kSteel));
  return fig;
}

Figure BuildArcher(int32_t frame) {
  const Pose p = WalkPose(frame);
  Figure fig;
  AddLegs(fig, p);
  const double z = p.HipZ;
  const Vec3 up = Normalize(Vec3{0, p.Lean, 1});

  // Leather jerkin with a belt, a short skirt and the hood's cape over the shoulders.
  Solid jerkin =
      Figure::MakeEllipsoid({0, 0.3, z + 6.2}, {5.8, 3.9, 6.8}, up, {1, 0, 0}, kClothTrim);
  // The quiver's strap crosses the chest from the left hip to the right shoulder.
  jerkin.Paint = [z](const Vec3& q) {
    const double band = q.x * 0.62 - (q.z - z - 6.2) * 0.78;
    return (band > -0.9 && band < 0.9) ? kLeather : kClothTrim;
  };
  fig.Add(jerkin);
  fig.Add(
      Figure::MakeEllipsoid({0, 0, z + 0.6}, {4.8, 3.4, 2.8}, {0, 0, 1}, {1, 0, 0}, kClothTrim));
  fig.Add(Figure::MakeCone({0, 0.2, z + 2.4}, {0, 0.1, z - 3.0}, 4.9, 5.5, kClothTrim));
  fig.Add(Figure::MakeCylinder({0, 0.3, z + 2.6}, 5.2, 0.7, {0, 0, 1}, 0.3, kLeather));
  fig.Add(Figure::MakeSphere({0, 4.4, z + 2.6}, 0.9, kGold));
  fig.Add(
      Figure::MakeEllipsoid({0, -0.2, z + 11.0}, {6.8, 4.6, 2.6}, {0, 0, 1}, {1, 0, 0}, kCloth));

  // A short cape down the back that trails a little behind the stride.
  const double trail = 0.10 + 0.05 * Cos(4.0 * kPi * frame / kSoldierFrames);
  fig.Add(Figure::MakeEllipsoid({0, -3.4 - trail * 8, z + 3.6}, {5.6, 1.3, 8.2},
                                Normalize(Vec3{0, -trail, 1}), {1, 0, 0}, kCloth));

  // Quiver on the back, its arrows showing over the right shoulder.
  const Vec3 qBottom{-2.6, -5.0, z + 2.4}, qTop{3.4, -5.4, z + 13.4};
  fig.Add(Figure::MakeCapsule(qBottom, qTop, 1.8, kLeather));
  const Vec3 qDir = Normalize(qTop - qBottom);
  for (int k = 0; k < 3; ++k) {
    const Vec3 spread{(k - 1) * 0.9, (k - 1) * 0.3, 0};
    Solid arrow = Figure::MakeCapsule(qTop + spread, qTop + spread + qDir * 3.6, 0.55, kFeather);
    const Vec3 base = qTop;
    arrow.Paint = [base, qDir, k](const Vec3& q) {
      return (Dot(q - base, qDir) > 2.0 && k != 1) ? kFletch : kFeather;
    };
    fig.Add(arrow);
  }

  // Head in a pointed hood that leaves the face open, deep enough that the face shows in
  // profile on either side.
  const Vec3 head{0, 0.8, z + 17.2};
  fig.Add(Figure::MakeCapsule({0, 0.3, z + 11.5}, {0, 0.5, z + 13.5}, 2.0, kSkin));
  AddHead(fig, head, -1.1);
  Solid hood = Figure::MakeSphere(head + Vec3{0, -0.5, 0.5}, 5.6, kCloth);
  hood.Clipped = true, hood.ClipNormal = {0, 1, -0.25},
  hood.ClipOffset = head.y + 0.8 - 0.25 * head.z;
  fig.Add(hood);
  fig.Add(Figure::MakeCone(head + Vec3{0, -2.2, 3.0}, head + Vec3{0, -5.6, 5.6}, 2.4, 0.4, kCloth));

  // Right arm swings; the left hand holds the bow upright, its belly forward.
  const Arm right = SwingingArm(p, 1, 6.2, 0.55);
  AddArm(fig, right, kCloth, kLeather);
  Arm left;
  left.Shoulder = {-6.2, 0.2, z + 11.6};
  left.Elbow = left.Shoulder + Vec3{-1.2, 1.4, -5.8};
  left.Hand = left.Elbow + Vec3{-0.4, 4.6, 1.6};
  AddArm(fig, left, kCloth, kLeather);
  const double radius = 12.0, reach = 0.98;
  const Vec3 centre = left.Hand + Vec3{-0.6, 1.2 - radius, 0.6};
  Vec3 prev = centre + Vec3{0, radius * Cos(-reach), radius * Sin(-reach)};
  const int parts = 8;
  for (int k = 1; k <= parts; ++k) {
    const double u = -reach + 2.0 * reach * k / parts;
    const Vec3 pt = centre + Vec3{0, radius * Cos(u), radius * Sin(u)};
    const double mid = 1.0 - std::abs(2.0 * k / parts - 1.0);
    fig.Add(Figure::MakeCapsule(prev, pt, 0.65 + 0.3 * mid, kWood));
    prev = pt;
  }
  const Vec3 tipLow = centre + Vec3{0, radius * Cos(-reach), radius * Sin(-reach)};
  const Vec3 tipHigh = centre + Vec3{0, radius * Cos(reach), radius * Sin(reach)};
  fig.Add(Figure::MakeCapsule(tipLow, tipHigh, 0.4, kString));
  return fig;
}

}  // namespace

RgbImage SoldierFrame(SoldierKind kind, int32_t direction, int32_t frame,
                      std::vector<SoldierPart>* parts) {
  const Figure fig = kind == SoldierKind::Archer ? BuildArcher(frame) : BuildGrunt(frame);
  RenderSettings st;
  st.Width = kSoldierWidth;
  st.Height = kSoldierHeight;
  st.AnchorX = kSoldierAxisX;
  st.AnchorY = 43;
  st.Yaw = direction * (kPi / 4);
  std::vector<int32_t> map;
  RgbImage img = RenderFigure(fig, SoldierMaterials(kind), st, parts ? &map : nullptr);
  if (parts) {
    parts->resize(map.size());
    for (size_t i = 0; i < map.size(); ++i)
      (*parts)[i] = map[i] < 0        ? SoldierPart::None
                    : map[i] == kSkin ? SoldierPart::Skin
                    : map[i] == kEye  ? SoldierPart::Eye
                                      : SoldierPart::Gear;
  }
  return img;
}

RgbImage SoldierSheet(SoldierKind kind) {
  RgbImage sheet(kSoldierWidth * kSoldierFrames, kSoldierHeight * kSoldierDirections);
  for (int32_t d = 0; d < kSoldierDirections; ++d)
    for (int32_t f = 0; f < kSoldierFrames; ++f)
      sheet.Blit(SoldierFrame(kind, d, f), f * kSoldierWidth, d * kSoldierHeight, false);
  return sheet;
}

}  // namespace vd::assetgen
