// The background map sprite: the map tables, drawing with and without Tile, and blocking.
#include <gtest/gtest.h>

#include "valdrune/test/ImageWorld.h"
#include "valdrune/test/Print.h"

namespace vd {
namespace {

using test::TImageWorld;

// Pattern i of the 128 x 32 picture is a solid 32 x 32 square of kColor[i].
const uint32_t kColor[4] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00};

class BackgroundSpriteTest : public ::testing::Test {
 protected:
  BackgroundSpriteTest() {
    cells = world.MakeItem(128, 32, 32, 32, [](int32_t x, int32_t) { return kColor[x / 32]; });
  }
  // A map of 4 x 2 cells: row 0 shows pattern c in column c, row 1 pattern 3 - c.
  TBackgroundSprite* MakeMap(double x, double y) {
    auto* map = new TBackgroundSprite(&world.engine);
    map->SetMapSize(4, 2);
    map->SetImage(cells);
    for (int32_t c = 0; c < 4; ++c) {
      map->SetChip(c, 0, c);
      map->SetChip(c, 1, 3 - c);
    }
    map->X = x;
    map->Y = y;
    return map;
  }
  uint32_t Color(int32_t pattern) const { return world.Value(kColor[pattern]); }

  TImageWorld world{300, 100};
  TPictureCollectionItem* cells;
};

TEST_F(BackgroundSpriteTest, MapSizeTablesAndTheirReaders) {
  TBackgroundSprite map(&world.engine);
  EXPECT_FALSE(map.Collidable);
  EXPECT_TRUE(map.Movable);
  EXPECT_TRUE(map.Visible);
  EXPECT_EQ(map.Chips(0, 0), -1);  // no cells yet

  map.SetImage(cells);  // before any map size: image size times 0 x 0
  EXPECT_EQ(map.Width, 0);
  map.SetMapSize(2, 3);
  EXPECT_EQ(map.Width, 0);  // not recomputed by the map size
  map.SetImage(cells);
  EXPECT_EQ(map.Width, 64);
  EXPECT_EQ(map.Height, 96);

  for (int32_t y = 0; y < 3; ++y)
    for (int32_t x = 0; x < 2; ++x) {
      EXPECT_EQ(map.Chips(x, y), 0);
      EXPECT_TRUE(map.CollisionMap(x, y));
    }
  struct Outside {
    int32_t x, y;
  } outside[] = {{-1, 0}, {2, 0}, {0, 3}, {0, -1}, {1000000, 1000000}};
  for (const Outside& o : outside) {
    EXPECT_EQ(map.Chips(o.x, o.y), -1) << o.x << "," << o.y;
    EXPECT_FALSE(map.CollisionMap(o.x, o.y)) << o.x << "," << o.y;
    map.SetChip(o.x, o.y, 7);  // ignored
    map.SetCollisionMap(o.x, o.y, true);
  }

  map.SetChip(1, 1, 5);
  map.SetChip(1, 2, -3);
  map.SetCollisionMap(0, 1, false);
  map.SetMapSize(2, 3);  // the same size: cells kept
  EXPECT_EQ(map.Chips(1, 1), 5);
  EXPECT_EQ(map.Chips(1, 2), -3);
  EXPECT_FALSE(map.CollisionMap(0, 1));
  map.SetMapSize(3, 2);  // any other size: all reset
  EXPECT_EQ(map.Chips(1, 1), 0);
  EXPECT_TRUE(map.CollisionMap(0, 1));
  EXPECT_EQ(map.Chips(2, 1), 0);

  map.SetMapSize(0, 5);
  EXPECT_EQ(map.MapWidth(), 0);
  EXPECT_EQ(map.MapHeight(), 0);
  EXPECT_EQ(map.Chips(0, 0), -1);
  map.SetMapSize(4, -1);
  EXPECT_EQ(map.MapWidth(), 0);
}

TEST_F(BackgroundSpriteTest, AHugeMapSizeIsAnErrorThatLeavesTheMapAsItWas) {
  TBackgroundSprite map(&world.engine);
  map.SetMapSize(2, 2);
  map.SetChip(1, 1, 9);
  EXPECT_THROW(map.SetMapSize(2000000000, 2000000000), EOutOfMemory);
  EXPECT_EQ(map.MapWidth(), 2);
  EXPECT_EQ(map.Chips(1, 1), 9);
}

TEST_F(BackgroundSpriteTest, ANewMapShowsPatternZeroEverywhere) {
  auto* map = new TBackgroundSprite(&world.engine);
  map->SetMapSize(2, 2);
  map->SetImage(cells);
  map->X = 10;
  map->Y = 5;
  world.engine.Draw();
  EXPECT_EQ(world.engine.DrawCount(), 1);
  const TPoint inside[] = {{10, 5}, {41, 36}, {42, 37}, {73, 68}};
  for (TPoint p : inside) EXPECT_EQ(world.At(p.X, p.Y), Color(0)) << p.X << "," << p.Y;
  const TPoint outside[] = {{9, 5}, {74, 5}, {10, 69}};
  for (TPoint p : outside) EXPECT_EQ(world.At(p.X, p.Y), 0u) << p.X << "," << p.Y;
}

TEST_F(BackgroundSpriteTest, WithoutTileOnlyTheMapsOwnCellsAreDrawn) {
  world.engine.X = 20;
  TBackgroundSprite* map = MakeMap(-60, 0);  // at world X -40: column 0 off the surface
  map->SetChip(2, 1, -1);                    // an empty cell
  map->SetChip(3, 1, 99);                    // a pattern the image does not have
  world.engine.Draw();
  struct Probe {
    int32_t x, y;
    int32_t pattern;  // -1: untouched
  } probes[] = {
      {0, 0, 1},  {23, 0, 1},  {24, 0, 2},   {56, 0, 3},   {87, 31, 3}, {88, 0, -1},
      {0, 32, 2}, {23, 63, 2}, {24, 32, -1}, {56, 40, -1}, {0, 64, -1},
  };
  for (const Probe& p : probes)
    EXPECT_EQ(world.At(p.x, p.y), p.pattern < 0 ? 0u : Color(p.pattern)) << p.x << "," << p.y;
  EXPECT_EQ(map->BoundsRect(), (TRect{-40, 0, 88, 64}));
}

TEST_F(BackgroundSpriteTest, WithTileTheMapRepeatsOverTheWholeSurface) {
  TBackgroundSprite* map = MakeMap(100, 10);
  map->Tile = true;
  world.engine.Draw();
  // Column 0 lies at 100 + 128k, row 0 at 10 + 64k: the surface's left and top edges are
  // covered by the cells one before the map's first screen cell.
  struct Probe {
    int32_t x, y, pattern;
  } probes[] = {
      {0, 0, 3},    {4, 0, 2},    {99, 0, 0},   {100, 0, 3}, {228, 0, 3},  {299, 0, 1},
      {100, 22, 0}, {100, 54, 3}, {100, 99, 0}, {4, 22, 1},  {299, 99, 2},
  };
  for (const Probe& p : probes)
    EXPECT_EQ(world.At(p.x, p.y), Color(p.pattern)) << p.x << "," << p.y;

  // Far off in the negative direction the surface is still covered edge to edge.
  world.ClearSurface();
  map->X = -1000.3;
  map->Y = -333;
  world.engine.Draw();
  for (int32_t y = 0; y < 100; ++y)
    for (int32_t x = 0; x < 300; ++x) ASSERT_NE(world.At(x, y), 0u) << x << "," << y;
  EXPECT_EQ(world.At(0, 0), Color(3));  // (0 + 1000) mod 128 = 104: column 3; row 0
  EXPECT_EQ(map->BoundsRect(), world.engine.SurfaceRect());
}

TEST_F(BackgroundSpriteTest, BlockingCellsAgainstTheOtherSpritesRectangle) {
  TBackgroundSprite* map = MakeMap(0, 0);
  for (int32_t y = 0; y < 2; ++y)
    for (int32_t x = 0; x < 4; ++x) map->SetCollisionMap(x, y, false);
  map->SetCollisionMap(1, 0, true);
  map->SetCollisionMap(3, 1, true);
  TSprite other(&world.engine);
  struct Case {
    TRect box;
    bool blocks;
  } cases[] = {
      {{32, 0, 64, 32}, true},   // inside the blocking cell
      {{0, 0, 32, 32}, false},   // touching its left edge
      {{64, 0, 96, 32}, false},  // touching its right edge, over a free cell
      {{60, 28, 70, 40}, true},  // over its corner
      {{0, 32, 10, 64}, false},
      {{100, 40, 140, 50}, true},  // the other blocking cell, sticking out of the map
      {{-5, -5, 300, 100}, true},  // over everything
  };
  for (const Case& c : cases) {
    other.X = c.box.Left;
    other.Y = c.box.Top;
    other.Width = c.box.Right - c.box.Left;
    other.Height = c.box.Bottom - c.box.Top;
    EXPECT_EQ(map->CanCollideWith(&other), c.blocks) << c.box.Left << "," << c.box.Top;
  }
}

// A repeating map covers the surface, so the common part of the two rectangles stops at
// the surface's edge; a sprite across that edge still blocks on the cells beyond it. The
// map is placed so that cell edges fall on the surface's right (300) and bottom (100)
// edges: a cell just past them only touches the common part but overlaps the sprite.
TEST_F(BackgroundSpriteTest, ASpriteAcrossTheSurfaceEdgeBlocksOnTheCellsBeyondIt) {
  TBackgroundSprite* map = MakeMap(-20, -28);
  map->Tile = true;
  map->Collidable = true;
  for (int32_t y = 0; y < 2; ++y)
    for (int32_t x = 0; x < 4; ++x) map->SetCollisionMap(x, y, false);
  map->SetCollisionMap(2, 0, true);  // at surface x 300 .. 332, y 36 .. 68 (among others)
  map->SetCollisionMap(3, 0, true);  // at surface x 76 .. 108, y 100 .. 132 (among others)
  auto* unit = new TSprite(&world.engine);
  unit->Width = unit->Height = 20;
  struct Case {
    const char* what;
    int32_t x, y;
    bool blocks;
  } cases[] = {
      {"across the right edge", 290, 40, true},
      {"across the bottom edge", 100, 90, true},
      {"inside, left of the right edge", 270, 40, false},
      {"inside, above the bottom edge", 100, 70, false},
  };
  for (const Case& c : cases) {
    unit->X = c.x;
    unit->Y = c.y;
    EXPECT_EQ(map->CanCollideWith(unit), c.blocks) << c.what;
    EXPECT_EQ(unit->Collide(), c.blocks ? 1 : 0) << c.what;
  }
}

TEST_F(BackgroundSpriteTest, TheFlagsRepeatOnlyWithTile) {
  TBackgroundSprite* map = MakeMap(0, 0);
  for (int32_t y = 0; y < 2; ++y)
    for (int32_t x = 0; x < 4; ++x) map->SetCollisionMap(x, y, x == 0);
  TSprite other(&world.engine);
  other.X = 120;  // over free column 3 and past the map's right edge
  other.Width = 20;
  other.Height = 10;
  EXPECT_FALSE(map->CanCollideWith(&other));
  map->Tile = true;  // now column 0 repeats at 128
  EXPECT_TRUE(map->CanCollideWith(&other));
  other.X = 128 * 2 + 40;  // column 1 of the third repetition
  EXPECT_FALSE(map->CanCollideWith(&other));
  other.X = -8;  // column 3 of the repetition before, and column 0
  EXPECT_TRUE(map->CanCollideWith(&other));
}

TEST_F(BackgroundSpriteTest, CollisionQueriesFindTheMapOnlyWhenItIsCollidable) {
  TBackgroundSprite* map = MakeMap(0, 0);
  auto* unit = new TSprite(&world.engine);
  unit->X = 10;
  unit->Width = unit->Height = 8;
  EXPECT_EQ(unit->Collide(), 0);  // maps are not collidable at first
  map->Collidable = true;
  EXPECT_EQ(unit->Collide(), 1);
  map->SetCollisionMap(0, 0, false);
  EXPECT_EQ(unit->Collide(), 0);
}

TEST_F(BackgroundSpriteTest, ATiledMapWithoutImageIsHitEverywhereOnTheSurface) {
  auto* map = new TBackgroundSprite(&world.engine);
  map->Tile = true;
  map->Collidable = true;
  auto* unit = new TSprite(&world.engine);
  unit->Width = unit->Height = 8;
  struct Case {
    int32_t x, y, hits;
  } cases[] = {{0, 0, 1}, {250, 90, 1}, {300, 0, 0}, {-8, 50, 0}};
  for (const Case& c : cases) {
    unit->X = c.x;
    unit->Y = c.y;
    EXPECT_EQ(unit->Collide(), c.hits) << c.x << "," << c.y;
  }
  world.engine.Draw();  // rendered (its rectangle is the surface's) but draws nothing
  EXPECT_EQ(world.At(0, 0), 0u);
}

TEST_F(BackgroundSpriteTest, APatternZeroWithoutSizeDrawsNothingAndLetsTheRectanglesDecide) {
  // An item that knows its pattern size but has no picture has no patterns at all.
  auto* empty = static_cast<TPictureCollectionItem*>(world.collection.Add());
  empty->PatternWidth = 32;
  empty->PatternHeight = 32;
  auto* map = new TBackgroundSprite(&world.engine);
  map->SetMapSize(2, 2);
  map->SetImage(empty);
  map->Collidable = true;
  EXPECT_EQ(map->Width, 64);
  map->Tile = true;
  world.engine.Draw();
  EXPECT_EQ(world.At(0, 0), 0u);
  TSprite other(&world.engine);
  other.Width = other.Height = 4;
  EXPECT_TRUE(map->CanCollideWith(&other));
}

}  // namespace
}  // namespace vd
