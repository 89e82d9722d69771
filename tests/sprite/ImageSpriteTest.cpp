// The image sprite: animation, the drawn pattern and its place, the wrap-around mode, and
// the per-pair test against other sprites.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <iomanip>
#include <random>
#include <vector>

#include "valdrune/graphics/Surface.h"
#include "valdrune/images/DXDraws.h"
#include "valdrune/sprite/DXSprite.h"
#include "valdrune/test/ImageWorld.h"
#include "valdrune/test/Print.h"

#include "tests/sprite/SpriteTestUtil.h"

namespace vd {
namespace {

// An image item of 32 x 32 patterns; it needs no display for its size.
class ImageSpriteTest : public ::testing::Test {
 protected:
  ImageSpriteTest() {
    item = static_cast<TPictureCollectionItem*>(collection.Add());
    item->PatternWidth = 32;
    item->PatternHeight = 32;
    surface.SetSize(800, 600, TSurfacePixelFormat::RGB565);
    engine.SetSurface(&surface);
  }
  TPictureCollection collection;
  TPictureCollectionItem* item;
  TDirectDrawSurface surface;
  TSpriteEngine engine{nullptr};
};

TEST_F(ImageSpriteTest, AnimationWrapsLoopedRunsAndStopsOthers) {
  struct Case {
    bool looped;
    int32_t count;
    double pos, speed;
    int32_t moveCount;
    double expectedPos, expectedSpeed;
  } cases[] = {
      {true, 5, 4.9, 0.2, 1, 0.1, 0.2},    // past the end: back to the start
      {true, 5, 0.1, -0.2, 1, 4.9, -0.2},  // before the start: back to the end
      {true, 5, 1.0, 0.5, 10, 1.0, 0.5},   // a whole run in one step
      {true, 5, 0.0, 0.2, -2, 4.6, 0.2},   // a negative move count
      {true, 0, 3.0, 0.2, 1, 0.0, 0.2},    // no run: always 0
      {false, 5, 4.9, 0.2, 1, 4.0, 0.0},   // stops on the last pattern
      {false, 5, 0.1, -0.2, 1, 0.0, 0.0},  // stops on the first
      {false, 5, 2.0, 0.5, 1, 2.5, 0.5},   // within the run: unchanged rules
      {false, 0, 0.0, 0.2, 1, 0.0, 0.0},   // no run: 0, and stopped
  };
  for (const Case& c : cases) {
    TImageSprite s(&engine);
    s.AnimLooped = c.looped;
    s.AnimCount = c.count;
    s.AnimPos = c.pos;
    s.AnimSpeed = c.speed;
    s.Advance(c.moveCount);
    EXPECT_NEAR(s.AnimPos, c.expectedPos, 1e-9) << c.looped << " " << c.count << " " << c.pos;
    EXPECT_EQ(s.AnimSpeed, c.expectedSpeed) << c.looped << " " << c.count << " " << c.pos;
  }
}

// A looped position outside the run lands exactly where ModFloat puts it (0 for the count
// itself), through Advance and through the movement pass alike: at the run's edges, one run
// and more past them, and at seeded random places.
TEST_F(ImageSpriteTest, ALoopedPositionWrapsExactlyAsModFloatSays) {
  TImageSprite& moved = *new TImageSprite(&engine);
  TImageSprite alone(nullptr);
  std::mt19937_64 random(7);
  for (int32_t count : {1, 3, 5, 1000, 2147483647}) {
    const double c = count;
    std::vector<double> places;
    for (double edge : {c, 2 * c, 3 * c, -c, -2 * c, 0.0})
      for (double toward : {-1e300, 1e300}) places.push_back(std::nextafter(edge, toward));
    for (double p : {c, 2 * c, 3 * c, -c, -2 * c, -1e-300, -1e-17, 1.5 * c, -0.5 * c, 1e15})
      places.push_back(p);
    std::uniform_real_distribution<double> anywhere(-4 * c, 4 * c);
    for (int k = 0; k < 2000; ++k) places.push_back(anywhere(random));
    for (double p : places) {
      double expected = p;
      if (!(p >= 0 && p < c)) {
        expected = ModFloat(count, p);
        if (expected >= c) expected = 0;
      }
      for (TImageSprite* s : {&moved, &alone}) {
        s->AnimLooped = true;
        s->AnimCount = count;
        s->AnimSpeed = 0;
        s->AnimPos = p;
        if (s == &alone)
          s->Advance(1);
        else
          engine.Move(1);
        // Bit for bit: the step must make the remainder's own sums.
        EXPECT_EQ(std::bit_cast<uint64_t>(s->AnimPos), std::bit_cast<uint64_t>(expected))
            << std::setprecision(17) << p << " in a run of " << count << ": " << s->AnimPos
            << " for " << expected;
      }
    }
  }
}

TEST_F(ImageSpriteTest, TheDrawnPatternIsTheWholePartOfThePositionPlusTheStart) {
  TImageSprite s(&engine);
  s.AnimStart = 10;
  s.AnimPos = 4.99;
  EXPECT_EQ(s.DrawPatternIndex(), 14);
  s.AnimLooped = true;
  s.AnimCount = 5;
  s.AnimSpeed = 0.2;
  s.AnimPos = 4.9;
  s.Advance(1);
  EXPECT_EQ(s.DrawPatternIndex(), 10);
}

// 0.3 - 0.1 - 0.1 - 0.1 is a rounding error below 0, whose wrap (5 - 3e-17) rounds to 5:
// the position must still name a pattern of the run, here its start. The sprites go
// through Advance itself and through the movement pass, which has its own inline copy.
TEST_F(ImageSpriteTest, ALoopedRunMovingBackwardNeverLandsOnItsCount) {
  auto* alone = new TImageSprite(&engine);
  auto* inPass = new TImageSprite(&engine);
  for (TImageSprite* s : {alone, inPass}) {
    s->AnimLooped = true;
    s->AnimCount = 5;
    s->AnimStart = 10;
    s->AnimSpeed = -0.1;
    s->AnimPos = 0.3;
  }
  alone->Movable = false;  // the pass moves only the other one
  for (int tick = 0; tick < 3; ++tick) {
    alone->Advance(1);
    engine.Move(1);
  }
  for (TImageSprite* s : {alone, inPass}) {
    EXPECT_EQ(s->AnimPos, 0.0);
    EXPECT_EQ(s->DrawPatternIndex(), 10);
  }
  // The same in one step of three ticks, and a step that ends just short of the count.
  alone->AnimPos = 0.3;
  alone->Advance(3);
  EXPECT_EQ(alone->AnimPos, 0.0);
  alone->AnimPos = 0.3;
  alone->AnimSpeed = -0.3 - 1e-15;
  alone->Advance(1);
  EXPECT_LT(alone->AnimPos, 5.0);
  EXPECT_GT(alone->AnimPos, 4.99);
}

TEST_F(ImageSpriteTest, ImageSetsTheSizeAndTheFrameIsCentredInTheBox) {
  TImageSprite s(&engine);
  s.AnimCount = 7;
  s.AnimPos = 2;
  s.SetImage(item);
  EXPECT_EQ(s.Width, 32);
  EXPECT_EQ(s.Height, 32);
  EXPECT_EQ(s.AnimCount, 7);  // the animation is left alone
  EXPECT_EQ(s.AnimPos, 2);

  s.X = 100;
  s.Y = 50;
  struct Case {
    int32_t width, height, dx, dy;
  } cases[] = {{32, 32, 0, 0}, {36, 32, 2, 0}, {35, 37, 1, 2}, {29, 28, -1, -2}};
  for (const Case& c : cases) {
    s.Width = c.width;
    s.Height = c.height;
    const TRect b = s.BoundsRect(), d = s.DrawRect();
    EXPECT_EQ(d.Left - b.Left, c.dx) << c.width;
    EXPECT_EQ(d.Top - b.Top, c.dy) << c.height;
    EXPECT_EQ(d.Right - d.Left, c.width);
  }

  s.SetImage(nullptr);  // no image: no size, nothing drawn, no shift
  EXPECT_EQ(s.Width, 0);
  EXPECT_EQ(s.DrawRect(), s.BoundsRect());
  s.Width = 10;
  s.Height = 10;
  s.Render();
  engine.Draw();
  EXPECT_EQ(engine.DrawCount(), 1);
}

TEST_F(ImageSpriteTest, TileWrapsThePositionAroundTheSurface) {
  struct Case {
    double x;
    int32_t left;
    bool rendered;
  } cases[] = {
      {900, 36, true},   {820, -44, true},       {-10, -10, true},  {-100, 764, true},
      {800, 800, false}, {864 * 3 + 5, 5, true}, {-64, 800, false}, {-65, 799, true},
  };
  TImageSprite s(&engine);
  s.Width = 64;
  s.Height = 32;
  s.Tile = true;
  for (const Case& c : cases) {
    s.X = c.x;
    EXPECT_EQ(s.BoundsRect().Left, c.left) << c.x;
    engine.Draw();
    EXPECT_EQ(engine.DrawCount(), c.rendered ? 1 : 0) << c.x;
  }

  // Through the parents' positions, and vertically (wrap length 600 + 32).
  engine.X = 1000;
  s.X = -100;  // world 900
  s.Y = 610;
  EXPECT_EQ(s.BoundsRect(), (TRect{36, -22, 100, 10}));
}

TEST_F(ImageSpriteTest, TileWithoutAWrapLengthLeavesThePositionAlone) {
  TSpriteEngine bare(nullptr);  // no surface yet: SurfaceRect is empty
  TImageSprite s(&bare);
  s.Tile = true;
  s.X = 123.7;
  s.Y = -5.5;
  EXPECT_EQ(s.BoundsRect(), (TRect{123, -5, 123, -5}));
  s.Width = -10;
  EXPECT_EQ(s.BoundsRect().Left, 123);
  s.Width = 10;  // wrap length 10
  EXPECT_EQ(s.BoundsRect().Left, -7);
}

TEST_F(ImageSpriteTest, OnlyPixelCheckedPairsOfImageSpritesAskForPixels) {
  TImageSprite a(&engine), b(&engine);
  TSprite plain(&engine);
  // Out-of-range patterns: empty frames without surfaces, both at (0, 0).
  a.Width = b.Width = plain.Width = 10;
  a.Height = b.Height = plain.Height = 10;
  EXPECT_TRUE(a.CanCollideWith(&b));  // no pixel check
  a.PixelCheck = true;
  EXPECT_TRUE(a.CanCollideWith(&plain));  // not an image sprite: the rectangles decide
  EXPECT_FALSE(a.CanCollideWith(&b));     // two empty frames on the same corner
  EXPECT_TRUE(b.CanCollideWith(&a));      // b's own PixelCheck is what counts for b
}

// The query over image sprites without children (which it tests in a loop of its own, two
// axes at a time) truncates each sum of positions toward zero into 64 bits, keeps the low
// 32 bits and wraps the far edges, as the rectangles do; a sum out of 64-bit range raises.
TEST_F(ImageSpriteTest, TheQueryTruncatesAndWrapsFarPositionsAsTheRectanglesDo) {
  constexpr double k32 = 4294967296.0, kLow = -2147483648.0, k63 = 9223372036854775808.0;
  struct Case {
    const char* what;
    double parent, ox, oy, x, y;  // the engine's position (both axes), the origin's, the other's
    int32_t size;                 // the other's width and height; the origin is 10 x 10
    bool hit;
  } cases[] = {
      {"near", 0, 0, 0, 5, 5, 10, true},
      {"touching", 0, 0, 0, 10, 0, 10, false},
      {"beyond 32 bits", 0, 0, 0, k32 + 5, 0, 10, true},
      {"beyond 32 bits, touching below", 0, 0, 0, 0, k32 + 10, 10, false},
      {"below -2^32", 0, 0, 0, -k32 + 5, -k32 + 3, 10, true},
      {"the lowest 32-bit value", 0, kLow + 5, 0, kLow, 0, 10, true},
      {"just below it, truncated up to it", 0, 0, kLow + 5, 0, kLow - 0.75, 10, true},
      {"-2^63 fits", 0, 0, 0, -k63, 0, 10, true},
      {"near 2^63", 0, -1020, 0, k63 - 1024, 0, 10, true},
      {"the sum with the parent is truncated", 0.75, -0.75, -0.75, 9.25, 0.5, 10, false},
      {"... vertically too", 0.75, -0.75, -0.75, 8.5, 9.25, 10, false},
      {"far edges that wrap", 0, 0, 0, 5, 0, INT32_MAX, false},
      {"a wide sprite from the left", 0, 0, 0, -20, 0, INT32_MAX, true},
  };
  TImageSprite origin(&engine), other(&engine);
  origin.Width = origin.Height = 10;
  for (const Case& c : cases) {
    engine.X = engine.Y = c.parent;
    origin.X = c.ox;
    origin.Y = c.oy;
    other.X = c.x;
    other.Y = c.y;
    other.Width = other.Height = c.size;
    EXPECT_EQ(origin.Collide(), c.hit ? 1 : 0) << c.what;
    EXPECT_EQ(OverlapRect(other.BoundsRect(), origin.BoundsRect()), c.hit) << c.what;
  }
  engine.X = engine.Y = 0;
  origin.X = origin.Y = 0;
  // Also when the other axis alone shows that the rectangles miss.
  for (double bad : {k63, -2 * k63, 1e300, std::nan("")})
    for (double good : {0.0, 500.0})
      for (bool vertical : {false, true}) {
        other.X = vertical ? good : bad;
        other.Y = vertical ? bad : good;
        EXPECT_THROW(origin.Collide(), ERangeError) << other.X << ", " << other.Y;
      }
}

// Hits come in creation order, holes, sprites that are not collidable, tiled sprites and
// sprites with children among them; a position out of range raises after the hits before
// it were reported. A list long enough to be read ahead, and a short one.
TEST_F(ImageSpriteTest, TheQueryReportsHitsInCreationOrderUpToARangeError) {
  for (int count : {300, 9000}) {
    engine.Clear();
    std::vector<TSprite*> hits;
    auto* origin = new test::TProbeSprite(&engine, "I", nullptr, {0, 0, 10, 10});
    origin->OnCollided = [&hits](test::TProbeSprite&, TSprite* other, bool&) {
      hits.push_back(other);
    };
    std::vector<TImageSprite*> made;
    for (int i = 0; i < count; ++i) {
      auto* s = new TImageSprite(&engine);
      s->X = (i % 20) * 2 - 20;  // 20 columns 2 pixels apart, 15 rows
      s->Y = (i / 20) % 15 * 2 - 14;
      s->Width = s->Height = 10;
      s->Collidable = i % 7 != 3;
      s->Tile = i % 11 == 4;
      if (s->Tile) s->X += 810;  // wraps back by the surface's width plus its own
      if (i % 17 == 2) {
        auto* child = new TImageSprite(s);  // at the parent's place plus (1, 1)
        child->X = child->Y = 1;
        child->Width = child->Height = 10;
      }
      made.push_back(s);
    }
    std::vector<TSprite*> expected;
    const TRect query = origin->BoundsRect();
    for (size_t i = 0; i < made.size(); ++i) {
      if (i % 13 == 5) {
        delete made[i];  // a hole in the list
        continue;
      }
      TImageSprite* s = made[i];
      if (!s->Collidable) continue;
      if (OverlapRect(s->BoundsRect(), query)) expected.push_back(s);
      if (s->Count() > 0 && OverlapRect(s->Items(0)->BoundsRect(), query))
        expected.push_back(s->Items(0));
    }
    ASSERT_GT(expected.size(), 20u) << count;
    EXPECT_EQ(origin->Collide(), static_cast<int32_t>(expected.size())) << count;
    EXPECT_EQ(hits, expected) << count;

    // A sprite far out of range where the tenth hit was: the nine before are reported.
    TSprite* bad = expected[9];
    const double keep = bad->X;
    bad->X = 1e300;
    hits.clear();
    EXPECT_THROW(origin->Collide(), ERangeError) << count;
    EXPECT_EQ(hits, std::vector<TSprite*>(expected.begin(), expected.begin() + 9)) << count;
    bad->X = keep;
    hits.clear();
    EXPECT_EQ(origin->Collide(), static_cast<int32_t>(expected.size())) << count;
    EXPECT_EQ(hits, expected) << count;
  }
}

// ---------------------------------------------------------------------------------------
// With real patterns on a display

// Four 16 x 16 patterns: 0 solid red; 1 transparent (black) on its left half, green on
// its right half; 2 and 3 solid blue.
uint32_t PatternPixel(int32_t x, int32_t) {
  const int32_t pattern = x / 16, column = x % 16;
  if (pattern == 0) return 0xFF0000;
  if (pattern == 1) return column < 8 ? 0x000000 : 0x00FF00;
  return 0x0000FF;
}

class ImageSpriteOnDisplayTest : public ::testing::Test {
 protected:
  ImageSpriteOnDisplayTest() {
    item = world.MakeItem(64, 16, 16, 16, PatternPixel);
    twin = world.MakeItem(64, 16, 16, 16, PatternPixel);
  }
  TImageSprite* Make(TPictureCollectionItem* image, double x, double y, double pos) {
    auto* s = new TImageSprite(&world.engine);
    s->SetImage(image);
    s->X = x;
    s->Y = y;
    s->AnimPos = pos;
    return s;
  }
  uint32_t Red() const { return world.Value(0xFF0000); }

  test::TImageWorld world{300, 100};
  TPictureCollectionItem* item;
  TPictureCollectionItem* twin;  // the same picture on surfaces of its own
};

TEST_F(ImageSpriteOnDisplayTest, RenderDrawsTheCurrentPatternAtTheCentredPlace) {
  TImageSprite* s = Make(item, 10, 20, 0);
  s->Width = 20;  // 4 wider than the image: drawn 2 to the right
  world.engine.Draw();
  EXPECT_EQ(world.At(11, 20), 0u);
  EXPECT_EQ(world.At(12, 20), Red());
  EXPECT_EQ(world.At(27, 35), Red());
  EXPECT_EQ(world.At(28, 20), 0u);

  world.ClearSurface();
  s->AnimPos = 1.7;  // pattern 1: only its right half is drawn
  world.engine.Draw();
  EXPECT_EQ(world.At(19, 20), 0u);
  EXPECT_EQ(world.At(20, 20), world.Value(0x00FF00));

  world.ClearSurface();
  s->AnimStart = 40;  // beyond the image's patterns: nothing
  world.engine.Draw();
  EXPECT_EQ(world.At(20, 20), 0u);
  EXPECT_EQ(world.engine.DrawCount(), 1);
}

TEST_F(ImageSpriteOnDisplayTest, ATiledSpriteIsDrawnOnceWhereItsPositionWraps) {
  TImageSprite* s = Make(item, 900, 0, 0);  // wrap length 316: at 268
  s->Tile = true;
  world.engine.Draw();
  EXPECT_EQ(world.At(267, 0), 0u);
  EXPECT_EQ(world.At(268, 0), Red());
  EXPECT_EQ(world.At(283, 15), Red());
  EXPECT_EQ(world.At(284, 0), 0u);
}

TEST_F(ImageSpriteOnDisplayTest, PixelCheckedSpritesCollideOnlyWhereBothAreOpaque) {
  TImageSprite* a = Make(item, 0, 0, 1);  // opaque at x 8..15
  a->PixelCheck = true;
  for (TPictureCollectionItem* other : {item, twin}) {  // one surface, then two
    TImageSprite* b = Make(other, -8, 0, 1);            // opaque at x 0..7: over a's clear half
    EXPECT_EQ(a->Collide(), 0);
    EXPECT_EQ(b->Collide(), 0);  // b does not check, a still answers for the pair
    b->X = -7;                   // one opaque column in common
    EXPECT_EQ(a->Collide(), 1);
    EXPECT_EQ(b->Collide(), 1);
    b->X = -8;
    b->AnimPos = 0;  // solid, but over a's clear half only
    EXPECT_EQ(a->Collide(), 0);
    a->AnimPos = 0;  // both solid: any common pixel
    b->X = -16;      // only touching
    EXPECT_EQ(a->Collide(), 0);
    b->X = -15;
    EXPECT_EQ(a->Collide(), 1);
    a->AnimPos = 1;
    delete b;
  }
  for (int32_t i = 0; i < item->SurfaceCount(); ++i) EXPECT_FALSE(item->Surfaces(i)->Locked());
}

TEST_F(ImageSpriteOnDisplayTest, APixelCheckedSpriteAgainstAMapLetsTheMapDecide) {
  TImageSprite* a = Make(item, 0, 0, 1);  // clear where the map lies
  a->PixelCheck = true;
  auto* map = new TBackgroundSprite(&world.engine);
  map->SetMapSize(1, 1);
  map->SetImage(item);
  map->X = -12;
  map->Collidable = true;
  EXPECT_TRUE(a->CanCollideWith(map));
  EXPECT_EQ(a->Collide(), 1);
}
}  // namespace
}  // namespace vd

namespace vd {
namespace {

// Pattern 0 of 8 x 8: alpha 127 on the left half, 128 on the right; white.
uint32_t HalfAlpha(int32_t x, int32_t) {
  return (x < 4 ? 127u : 128u) << 24 | 0xFFFFFF;
}

TEST(ImageSpriteAlpha, AlphaAndModeStartOpaqueAndChangeHowTheSpriteIsDrawn) {
  test::TImageWorld world{64, 32};
  TPictureCollectionItem* red =
      world.MakeItem(8, 8, 8, 8, [](int32_t, int32_t) { return 0xFF0000u; });
  TImageSprite s(&world.engine);
  EXPECT_EQ(s.Alpha(), 255);
  EXPECT_EQ(s.BlendMode(), TBlendMode::Blend);
  s.SetImage(red);
  s.SetAlpha(128);
  world.engine.Draw();
  EXPECT_EQ(world.At(0, 0), world.Value(0x800000));
  s.SetBlendMode(TBlendMode::Add);
  EXPECT_EQ(s.BlendMode(), TBlendMode::Add);
  world.engine.Draw();
  EXPECT_EQ(world.At(0, 0), world.Value(0xFF0000));  // 0x80 + 0x80, saturated
  s.SetAlpha(0);
  world.ClearSurface();
  world.engine.Draw();
  EXPECT_EQ(world.At(0, 0), 0u);
  // The mode bit lives beside the sprite's own state: marking it dead keeps both.
  s.SetBlendMode(TBlendMode::Blend);
  EXPECT_EQ(s.BlendMode(), TBlendMode::Blend);
  EXPECT_FALSE(s.IsDead());
}

TEST(ImageSpriteAlpha, PixelCollisionCountsPixelsOfAlphaOneHalfOrMore) {
  test::TImageWorld world{64, 32};
  TPictureCollectionItem* ghost = world.MakeAlphaItem(8, 8, 8, 8, HalfAlpha);
  TPictureCollectionItem* solid =
      world.MakeItem(8, 8, 8, 8, [](int32_t, int32_t) { return 0xFF0000u; });
  ASSERT_EQ(ghost->Surfaces(0)->PixelFormat(), TSurfacePixelFormat::ARGB8888);
  auto make = [&](TPictureCollectionItem* image, double x) {
    auto* s = new TImageSprite(&world.engine);
    s->SetImage(image);
    s->X = x;
    s->PixelCheck = true;
    return s;
  };
  TImageSprite* a = make(ghost, 0);
  for (TPictureCollectionItem* other : {ghost, solid}) {  // alpha against alpha, and keyed
    TImageSprite* b = make(other, -4);                    // over a's left half only (alpha 127)
    EXPECT_EQ(a->Collide(), 0) << (other == ghost ? "ghost" : "solid");
    EXPECT_FALSE(a->CanCollideWith(b));
    b->X = -3;  // one column of alpha 128 in common (for the ghost, its own is 128 too)
    EXPECT_EQ(a->Collide(), 1) << (other == ghost ? "ghost" : "solid");
    EXPECT_TRUE(b->CanCollideWith(a));  // either side asks the same
    delete b;
  }
  // The sprite's own alpha plays no part.
  a->SetAlpha(0);
  TImageSprite* c = make(solid, 2);
  EXPECT_EQ(a->Collide(), 1);
  delete c;
}

}  // namespace
}  // namespace vd
