// The pixel-exact frame test at every depth, on surfaces made by hand.
#include <gtest/gtest.h>

#include "valdrune/graphics/Surface.h"
#include "valdrune/sprite/DXSprite.h"
#include "valdrune/test/Print.h"

namespace vd {
namespace {

// Per depth: the two surfaces' keys, and an opaque value for the first surface that
// differs from its key only in the pixel's highest byte.
struct DepthCase {
  TSurfacePixelFormat format;
  uint32_t keyA, keyB, opaqueA;
};

void PrintTo(const DepthCase& c, std::ostream* os) {
  *os << PixelFormatName(c.format);
}

const DepthCase kDepths[] = {
    {TSurfacePixelFormat::Indexed8, 0x12, 0x34, 0x92},
    {TSurfacePixelFormat::RGB565, 0x1234, 0x4321, 0x9234},
    {TSurfacePixelFormat::RGB555, 0x1234, 0x4321, 0x5234},
    {TSurfacePixelFormat::RGB888, 0x123456, 0x654321, 0x923456},
    {TSurfacePixelFormat::XRGB8888, 0x12345678, 0x07654321, 0x92345678},
};

void Fill(TDirectDrawSurface& s, uint32_t v) {
  for (int32_t y = 0; y < s.Height(); ++y)
    for (int32_t x = 0; x < s.Width(); ++x) s.SetPixel(x, y, v);
}

// Frame 1: pattern (4, 0, 8, 4) of an 8 x 4 sheet A, at (10, 10). Frame 2: all of a 4 x 4
// surface B, at (12, 11). In common: frame 1's (2..3, 1..3) and frame 2's (0..1, 0..2).
class PixelOverlapDepthTest : public ::testing::TestWithParam<DepthCase> {
 protected:
  void SetUp() override {
    const DepthCase& d = GetParam();
    a.SetSize(8, 4, d.format, true);
    b.SetSize(4, 4, d.format, true);
    a.SetColorKey(d.keyA);
    b.SetColorKey(d.keyB);
    Fill(a, d.keyA);
    Fill(b, d.keyB);
  }
  bool Test() {
    bool r = PixelOverlap(&a, {4, 0, 8, 4}, 10, 10, &b, {0, 0, 4, 4}, 12, 11);
    EXPECT_FALSE(a.Locked());
    EXPECT_FALSE(b.Locked());
    return r;
  }
  TDirectDrawSurface a, b;
};

TEST_P(PixelOverlapDepthTest, OnlyTwoOpaquePixelsInTheSamePlaceCollide) {
  const DepthCase& d = GetParam();
  EXPECT_FALSE(Test());  // all transparent

  a.SetPixel(7, 3, d.opaqueA);  // frame 1's (3, 3): in the common area
  EXPECT_FALSE(Test());         // over a transparent pixel of frame 2
  b.SetPixel(1, 2, d.keyA);     // frame 2's own key differs: opaque there
  EXPECT_TRUE(Test());

  a.SetPixel(7, 3, d.keyA);
  a.SetPixel(3, 3, d.opaqueA);  // pattern 0 of the sheet, not part of frame 1
  b.SetPixel(3, 3, d.keyA);     // frame 2 outside the common area
  EXPECT_FALSE(Test());
  b.SetPixel(0, 0, d.keyA);
  a.SetPixel(6, 1, d.opaqueA);  // the common area's first pixel in both frames
  EXPECT_TRUE(Test());
}

TEST_P(PixelOverlapDepthTest, BothFramesOnOneSurfaceAreReadThroughOneLock) {
  const DepthCase& d = GetParam();
  // Pattern 0 at (0, 0) and pattern 1 at (2, 2): pattern 0's (2..3, 2..3) meets pattern 1's
  // (0..1, 0..1).
  auto test = [&] {
    bool r = PixelOverlap(&a, {0, 0, 4, 4}, 0, 0, &a, {4, 0, 8, 4}, 2, 2);
    EXPECT_FALSE(a.Locked());
    return r;
  };
  a.SetPixel(3, 3, d.opaqueA);
  EXPECT_FALSE(test());
  a.SetPixel(5, 1, d.opaqueA);
  EXPECT_TRUE(test());
  a.SetPixel(5, 1, d.keyA);
  a.SetPixel(4, 0, d.opaqueA);  // pattern 1's (0, 0) lies over pattern 0's (2, 2)
  EXPECT_FALSE(test());
  a.SetPixel(2, 2, d.opaqueA);
  EXPECT_TRUE(test());
}

INSTANTIATE_TEST_SUITE_P(Depths, PixelOverlapDepthTest, ::testing::ValuesIn(kDepths),
                         [](const auto& info) { return PixelFormatName(info.param.format); });

// A surface with per-pixel alpha against one of every depth, either way round: its pixels
// count from alpha 128, the other's by its key.
TEST_P(PixelOverlapDepthTest, AlphaPixelsCountFromOneHalfAgainstAnyDepth) {
  const DepthCase& d = GetParam();
  TDirectDrawSurface glass;
  glass.SetSize(4, 4, TSurfacePixelFormat::ARGB8888, true);
  glass.SetColorKey(0x7FFFFFFF);  // plays no part
  Fill(glass, 0x7FFFFFFF);        // alpha 127 everywhere
  Fill(b, d.opaqueA);             // frame 2 opaque everywhere (its key is keyB)
  const auto both = [&] {
    const bool r1 = PixelOverlap(&glass, {0, 0, 4, 4}, 10, 10, &b, {0, 0, 4, 4}, 12, 11);
    const bool r2 = PixelOverlap(&b, {0, 0, 4, 4}, 12, 11, &glass, {0, 0, 4, 4}, 10, 10);
    EXPECT_EQ(r1, r2);
    EXPECT_FALSE(glass.Locked());
    return r1;
  };
  EXPECT_FALSE(both());
  glass.SetPixel(3, 3, 0x80000000u);  // in the common area (frame 2's (1, 2)): alpha 128
  EXPECT_TRUE(both());
  b.SetPixel(1, 2, d.keyB);  // over a transparent pixel of frame 2
  EXPECT_FALSE(both());
  glass.SetPixel(0, 0, 0xFFFFFFFFu);  // opaque, but outside the common area
  EXPECT_FALSE(both());
}

TEST(PixelOverlapTest, RectanglesAndMissingSurfacesDecideFirst) {
  TDirectDrawSurface s;
  s.SetSize(4, 4, TSurfacePixelFormat::RGB565, true);
  // Transparent everywhere (key 0, zeroed pixels).
  EXPECT_FALSE(PixelOverlap(&s, {0, 0, 4, 4}, 0, 0, &s, {0, 0, 4, 4}, 4, 0));  // only touch
  EXPECT_FALSE(PixelOverlap(&s, {0, 0, 4, 4}, 0, 0, &s, {0, 0, 4, 4}, 0, 0));
  EXPECT_TRUE(PixelOverlap(&s, {0, 0, 4, 4}, 0, 0, nullptr, {0, 0, 4, 4}, 1, 1));
  EXPECT_TRUE(PixelOverlap(nullptr, {0, 0, 4, 4}, 0, 0, &s, {0, 0, 4, 4}, 1, 1));
  EXPECT_FALSE(PixelOverlap(nullptr, {}, 0, 0, &s, {0, 0, 4, 4}, 0, 0));  // empty on a corner
  EXPECT_TRUE(PixelOverlap(nullptr, {}, 2, 2, &s, {0, 0, 4, 4}, 0, 0));   // empty inside
}

TEST(PixelOverlapTest, LocksThatFailAnswerFalseAndDepthsThatDifferTrue) {
  TDirectDrawSurface a, b, c;
  a.SetSize(4, 4, TSurfacePixelFormat::RGB565, true);
  b.SetSize(4, 4, TSurfacePixelFormat::RGB565, true);
  c.SetSize(4, 4, TSurfacePixelFormat::XRGB8888, true);
  Fill(a, 1);
  Fill(b, 1);  // opaque everywhere (keys 0)
  const TRect r{0, 0, 4, 4};
  EXPECT_TRUE(PixelOverlap(&a, r, 0, 0, &b, r, 1, 1));

  TLockInfo info;
  ASSERT_TRUE(b.Lock(nullptr, info));  // someone else holds the second surface
  EXPECT_FALSE(PixelOverlap(&a, r, 0, 0, &b, r, 1, 1));
  EXPECT_FALSE(a.Locked());  // the first was unlocked again
  EXPECT_FALSE(PixelOverlap(&b, r, 0, 0, &a, r, 1, 1));
  EXPECT_TRUE(b.Locked());  // and the other holder's lock is left alone
  b.Unlock();

  EXPECT_TRUE(PixelOverlap(&a, r, 0, 0, &c, r, 1, 1));  // c is transparent, but 32 bits
  EXPECT_FALSE(a.Locked());
  EXPECT_FALSE(c.Locked());
}

TEST(PixelOverlapTest, ARegionOutsideItsSurfaceIsNeverRead) {
  TDirectDrawSurface a, b;
  a.SetSize(4, 4, TSurfacePixelFormat::RGB565, true);
  b.SetSize(4, 4, TSurfacePixelFormat::RGB565, true);
  Fill(a, 1);
  Fill(b, 1);
  // A source rectangle reaching beyond its surface, as a bad pattern could give.
  EXPECT_FALSE(PixelOverlap(&a, {2, 2, 40, 40}, 0, 0, &b, {0, 0, 4, 4}, 3, 3));
  EXPECT_FALSE(PixelOverlap(&a, {-8, 0, 4, 4}, 0, 0, &b, {0, 0, 4, 4}, 1, 1));
  EXPECT_FALSE(a.Locked());
  EXPECT_FALSE(b.Locked());
}

}  // namespace
}  // namespace vd
