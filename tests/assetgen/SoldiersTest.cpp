#include "tools/assetgen/Soldiers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "tests/assetgen/ImageChecks.h"

namespace vd::assetgen {

const char* KindName(SoldierKind kind) {
  return kind == SoldierKind::Archer ? "Archer" : "Grunt";
}

// How GoogleTest shows the parameter.
void PrintTo(SoldierKind kind, std::ostream* os) {
  *os << KindName(kind);
}

namespace {

int32_t DifferentPixels(const RgbImage& a, const RgbImage& b) {
  int32_t n = 0;
  for (size_t i = 0; i < a.Pixels.size(); ++i) n += a.Pixels[i] == b.Pixels[i] ? 0 : 1;
  return n;
}

class SoldierTest : public ::testing::TestWithParam<SoldierKind> {
 protected:
  void SetUp() override {
    sheet_ = SoldierSheet(GetParam());
    for (int32_t d = 0; d < kSoldierDirections; ++d)
      for (int32_t f = 0; f < kSoldierFrames; ++f)
        frames_.push_back(
            sheet_.Crop(f * kSoldierWidth, d * kSoldierHeight, kSoldierWidth, kSoldierHeight));
  }
  // Pattern k as the image list cuts the sheet: row-major cells of 40 x 50.
  const RgbImage& Pattern(int32_t k) const { return frames_[static_cast<size_t>(k)]; }
  RgbImage sheet_;
  std::vector<RgbImage> frames_;
};

TEST_P(SoldierTest, SheetHoldsFortyPatternsInDirectionRows) {
  EXPECT_EQ(sheet_.Width, 5 * 40);
  EXPECT_EQ(sheet_.Height, 8 * 50);
  // Pattern 5 * d + f is frame f of direction d.
  for (int32_t k : {0, 7, 14, 23, 39})
    EXPECT_EQ(DifferentPixels(Pattern(k), SoldierFrame(GetParam(), k / 5, k % 5)), 0) << k;
}

TEST_P(SoldierTest, EveryPatternStandsFreeOnTheKey) {
  for (int32_t k = 0; k < 40; ++k) {
    const RgbImage& p = Pattern(k);
    int32_t opaque = 0, border = 0;
    for (int32_t y = 0; y < p.Height; ++y) {
      for (int32_t x = 0; x < p.Width; ++x) {
        const bool solid = !(p.At(x, y) == kTransparent);
        opaque += solid;
        if (x == 0 || y == 0 || x == p.Width - 1 || y == p.Height - 1) border += solid;
      }
    }
    EXPECT_EQ(border, 0) << "pattern " << k << " touches its cell's edge";
    EXPECT_GT(opaque, 350) << "pattern " << k << " is too small to read";
    EXPECT_LT(opaque, 1200) << "pattern " << k << " fills its cell";
  }
}

TEST_P(SoldierTest, FramesAndDirectionsAllDiffer) {
  for (int32_t d = 0; d < 8; ++d) {
    for (int32_t f = 0; f < 5; ++f) {
      // Consecutive frames (wrapping, as the walk loops) show a visible step.
      EXPECT_GT(DifferentPixels(Pattern(5 * d + f), Pattern(5 * d + (f + 1) % 5)), 25)
          << "direction " << d << " frame " << f;
    }
    for (int32_t e = d + 1; e < 8; ++e)
      EXPECT_GT(DifferentPixels(Pattern(5 * d), Pattern(5 * e)), 120)
          << "directions " << d << " and " << e;
  }
}

// Where the face of one frame shows: its skin and eye pixels, as offsets from the figure's
// upright axis, and how light the skin is.
struct FaceView {
  int32_t Skin = 0, Eyes = 0;
  double SkinX = 0, EyeX = 0;  // mean offsets from the axis, + to the right
  double SkinLight = 0;        // mean luminance of the skin pixels, 0 to 255
};

FaceView LookAt(SoldierKind kind, int32_t direction, int32_t frame) {
  std::vector<SoldierPart> parts;
  const RgbImage img = SoldierFrame(kind, direction, frame, &parts);
  FaceView v;
  for (int32_t y = 0; y < img.Height; ++y) {
    for (int32_t x = 0; x < img.Width; ++x) {
      const SoldierPart part = parts[static_cast<size_t>(y) * img.Width + x];
      const double dx = x + 0.5 - kSoldierAxisX;
      if (part == SoldierPart::Skin) {
        const Rgb c = img.At(x, y);
        ++v.Skin, v.SkinX += dx, v.SkinLight += 0.299 * c.R + 0.587 * c.G + 0.114 * c.B;
      } else if (part == SoldierPart::Eye) {
        ++v.Eyes, v.EyeX += dx;
      }
    }
  }
  if (v.Skin > 0) v.SkinX /= v.Skin, v.SkinLight /= v.Skin;
  if (v.Eyes > 0) v.EyeX /= v.Eyes;
  return v;
}

// Every direction looks where it walks: walking away shows no eyes; otherwise the face shows on
// the side the soldier walks to, and a face on the shaded right is as legible as on the left.
TEST_P(SoldierTest, EveryDirectionFacesWhereItWalks) {
  // Screen side of each direction (up, up-right, right, ..., up-left): -1 left, +1 right.
  const int32_t side[8] = {0, 1, 1, 1, 0, -1, -1, -1};
  for (int32_t d = 0; d < 8; ++d) {
    for (int32_t f = 0; f < 5; ++f) {
      const FaceView v = LookAt(GetParam(), d, f);
      const std::string where = "direction " + std::to_string(d) + " frame " + std::to_string(f);
      if (d == 0 || d == 1 || d == 7) {
        EXPECT_EQ(v.Eyes, 0) << where << ": walking away, yet an eye shows";
        // At most a sliver of cheek, on the side it turns to.
        EXPECT_LE(v.Skin, 4) << where << ": walking away, yet bare skin shows";
        if (side[d] != 0 && v.Skin > 0) {
          EXPECT_GT(side[d] * v.SkinX, 2.0) << where;
        }
        continue;
      }
      EXPECT_GE(v.Skin, 6) << where << ": no face";
      EXPECT_GE(v.Eyes, 1) << where << ": no eye";
      if (side[d] == 0) {
        EXPECT_GE(v.Eyes, 2) << where << ": both eyes face the viewer";
        EXPECT_LT(std::abs(v.EyeX), 0.5) << where;
        continue;
      }
      EXPECT_GT(side[d] * v.EyeX, 2.0) << where << ": the eye is not on the walking side";
      EXPECT_GT(side[d] * v.SkinX, 0.5) << where << ": the face is not on the walking side";
      const FaceView mirror = LookAt(GetParam(), 8 - d, f);
      EXPECT_GT(v.SkinLight, 0.8 * mirror.SkinLight) << where << ": the face sinks into shadow";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, SoldierTest,
                         ::testing::Values(SoldierKind::Archer, SoldierKind::Grunt),
                         [](const auto& info) { return std::string(KindName(info.param)); });

TEST(SoldierKindsTest, ArcherAndGruntLookDifferent) {
  for (int32_t d = 0; d < 8; ++d) {
    const RgbImage a = SoldierFrame(SoldierKind::Archer, d, 0);
    const RgbImage g = SoldierFrame(SoldierKind::Grunt, d, 0);
    EXPECT_GT(DifferentPixels(a, g), 400) << d;
  }
}

}  // namespace
}  // namespace vd::assetgen
