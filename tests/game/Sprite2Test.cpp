// The soldier: its defaults, its step table, steering by the input states, walking to a
// target, sliding along obstacles, giving up, and its selection marker.
#include "tests/game/GameTestUtil.h"

namespace vd::test {
namespace {

class Sprite2Test : public GameTest {
 protected:
  void SetUp() override { Start(); }

  // A soldier of the scene moved to (x, y) (world pixels), without order or selection.
  TSprite2* Place(int32_t i, double x, double y) {
    TSprite2* u = Unit(i);
    u->X = x;
    u->Y = y;
    return u;
  }
  void Order(TSprite2* u, double tx, double ty) {
    u->ActionKind = TSprite2::ActWalkTo;
    u->Direction = 0;
    u->TargetX = tx;
    u->TargetY = ty;
  }
  // Parks every soldier but `keep` far away, so they cannot be in the way.
  void ParkOthers(std::initializer_list<int32_t> keep) {
    for (int32_t i = 0; i < 5; ++i)
      if (std::find(keep.begin(), keep.end(), i) == keep.end()) Place(i, 2000 + 100 * i, 2000);
  }
};

TEST_F(Sprite2Test, NewSoldierHasTheGameDefaults) {
  auto* u = new TSprite2(&Engine());  // owned by the engine
  EXPECT_EQ(u->Z(), 2);
  EXPECT_TRUE(u->AnimLooped);
  EXPECT_EQ(u->AnimCount, 5);
  EXPECT_DOUBLE_EQ(u->AnimSpeed, 0.2);
  EXPECT_EQ(u->AnimStart, 0);
  EXPECT_EQ(u->AnimPos, 0);
  EXPECT_TRUE(u->Visible && u->Collidable && u->Movable);
  EXPECT_FALSE(u->Moving || u->Obstacle || u->Selected);
  EXPECT_EQ(u->ActionKind, 0);
  EXPECT_EQ(u->Direction, 0);
  EXPECT_EQ(u->Duration, 0);
  EXPECT_EQ(u->TargetX, 0);
  EXPECT_EQ(u->TargetY, 0);
}

TEST_F(Sprite2Test, StepTableMovesAndPicksTheAnimationRun) {
  struct Case {
    int32_t code, dx, dy, animStart;  // animStart -1: unchanged
    bool moving;
  };
  const Case cases[] = {
      {0, 0, 0, -1, false},  {1, 0, -2, 0, true},  {3, 2, -2, 5, true},   {2, 2, 0, 10, true},
      {6, 2, 2, 15, true},   {4, 0, 2, 20, true},  {12, -2, 2, 25, true}, {8, -2, 0, 30, true},
      {9, -2, -2, 35, true}, {5, 0, 0, -1, true},  {10, 0, 0, -1, true},  {7, 0, 0, -1, true},
      {15, 0, 0, -1, true},  {16, 0, 0, -1, true}, {-1, 0, 0, -1, true},
  };
  TSprite2 u(nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    u.X = 100;
    u.Y = 200;
    u.AnimStart = 99;
    u.Moving = !c.moving;
    u.Direction = c.code;
    u.ApplyStep();
    EXPECT_EQ(u.X, 100 + c.dx);
    EXPECT_EQ(u.Y, 200 + c.dy);
    EXPECT_EQ(u.AnimStart, c.animStart < 0 ? 99 : c.animStart);
    EXPECT_EQ(u.Moving, c.moving);
  }
}

TEST_F(Sprite2Test, SelectedSoldierFollowsTheDirectionKeys) {
  ParkOthers({0});
  TSprite2* u = Place(0, 200, 400);
  u->Selected = true;
  hb->SetKey(vk::Up, true);
  hb->SetKey(vk::Right, true);
  Tick();
  EXPECT_EQ(u->X, 202);
  EXPECT_EQ(u->Y, 398);
  EXPECT_EQ(u->Direction, 3);
  EXPECT_EQ(u->AnimStart, 5);
  EXPECT_EQ(u->AnimPos, 0) << "the walk starts one tick after the first step";
  Tick();
  EXPECT_DOUBLE_EQ(u->AnimPos, 0.2);

  // Up and down together: walking on the spot, the animation going on.
  hb->SetKey(vk::Right, false);
  hb->SetKey(vk::Down, true);
  Tick(3);
  EXPECT_EQ(u->X, 204);
  EXPECT_EQ(u->Y, 396);
  EXPECT_EQ(u->Direction, 5);
  EXPECT_TRUE(u->Moving);
  EXPECT_DOUBLE_EQ(u->AnimPos, 0.8);

  // Everything released: it stops on the next tick, facing its last direction, and the
  // walk moves one last frame on since it still walked on the tick before.
  hb->ReleaseAllKeys();
  Tick();
  EXPECT_EQ(u->Direction, 0);
  EXPECT_FALSE(u->Moving);
  EXPECT_EQ(u->AnimStart, 5);
  const double stoppedAt = u->AnimPos;
  EXPECT_DOUBLE_EQ(stoppedAt, 1.0);
  Tick(3);
  EXPECT_EQ(u->AnimPos, stoppedAt);
  EXPECT_EQ(u->X, 204);
  EXPECT_EQ(u->Y, 396);
}

TEST_F(Sprite2Test, UnselectedSoldierKeepsItsLastDirection) {
  ParkOthers({0});
  TSprite2* u = Place(0, 200, 400);
  u->Direction = 8;
  hb->SetKey(vk::Up, true);  // not for it: it is not selected
  Tick(3);
  EXPECT_EQ(u->X, 194);
  EXPECT_EQ(u->Y, 400);
  EXPECT_EQ(u->Direction, 8);
}

TEST_F(Sprite2Test, WalksDiagonallyThenStraightToItsTarget) {
  ParkOthers({0});
  TSprite2* u = Place(0, 200, 400);
  Order(u, 210, 404);
  const struct {
    double x, y;
    int32_t animStart, direction;
  } steps[] = {{202, 402, 15, 6},
               {204, 404, 15, 6},
               {206, 404, 10, 2},
               {208, 404, 10, 2},
               {210, 404, 10, 2}};
  for (const auto& s : steps) {
    Tick();
    EXPECT_EQ(u->X, s.x);
    EXPECT_EQ(u->Y, s.y);
    EXPECT_EQ(u->AnimStart, s.animStart);
    EXPECT_EQ(u->Direction, s.direction);
    EXPECT_EQ(u->ActionKind, 2);
    EXPECT_TRUE(u->Moving);
  }
  Tick();  // on the target: the order ends
  EXPECT_EQ(u->ActionKind, 0);
  EXPECT_EQ(u->Direction, 0);
  EXPECT_FALSE(u->Moving);
  EXPECT_EQ(u->X, 210);
  EXPECT_EQ(u->Y, 404);
  EXPECT_EQ(u->Duration, 0);
}

// The wall is 2 x 2 cells of 32 pixels at (300, 20): its bottom edge is at y 84.
TEST_F(Sprite2Test, DiagonalStepUnderTheWallSlidesAlongIt) {
  ParkOthers({0});
  TSprite2* u = Place(0, 306, 84);
  Order(u, 420, 0);
  for (int i = 1; i <= 28; ++i) {  // until its left edge passes the wall's right edge
    Tick();
    ASSERT_EQ(u->X, 306 + 2 * i) << "tick " << i;
    ASSERT_EQ(u->Y, 84);
    ASSERT_TRUE(u->Obstacle);
    ASSERT_EQ(u->ActionKind, 2);
  }
  Tick();  // clear of the wall: diagonal again
  EXPECT_EQ(u->X, 364);
  EXPECT_EQ(u->Y, 82);
  EXPECT_FALSE(u->Obstacle);
}

TEST_F(Sprite2Test, StraightStepIntoTheWallWalksOnTheSpot) {
  ParkOthers({0});
  TSprite2* u = Place(0, 310, 84);
  Order(u, 310, 0);
  Tick(4);
  EXPECT_EQ(u->X, 310);
  EXPECT_EQ(u->Y, 84);
  EXPECT_EQ(u->ActionKind, 2);
  EXPECT_EQ(u->Direction, 1);
  EXPECT_TRUE(u->Moving);
  EXPECT_TRUE(u->Obstacle);
  EXPECT_GT(u->AnimPos, 0) << "it walks on the spot";
}

TEST_F(Sprite2Test, DiagonalStepBlockedOnBothAxesGivesUp) {
  ParkOthers({0, 1});
  TSprite2* u = Place(0, 300, 84);  // under the wall
  Place(1, 340, 84);                // right beside it
  Order(u, 400, 0);
  Tick();
  EXPECT_EQ(u->X, 300);
  EXPECT_EQ(u->Y, 84);
  EXPECT_EQ(u->ActionKind, 0);
  EXPECT_EQ(u->Direction, 0);
  EXPECT_TRUE(u->Moving) << "left as the step set it";
  EXPECT_TRUE(u->Obstacle);
  Tick();
  EXPECT_FALSE(u->Moving);
  EXPECT_EQ(u->X, 300);
}

TEST_F(Sprite2Test, AnotherSoldierBlocksWithoutCountingAsObstacle) {
  ParkOthers({0, 1});
  TSprite2* u = Place(0, 200, 400);
  Place(1, 240, 400);
  Order(u, 300, 400);
  Tick(2);
  EXPECT_EQ(u->X, 200);
  EXPECT_EQ(u->ActionKind, 2);
  EXPECT_FALSE(u->Obstacle);
}

TEST_F(Sprite2Test, PebblesAndGrassDoNotBlock) {
  ParkOthers({0});
  TSprite2* u = Place(0, 100, 40);  // the pebbles lie at (20, 20), 64 x 128
  Order(u, 10, 40);
  Tick(46);  // 45 steps, then the arrival
  EXPECT_EQ(u->X, 10);
  EXPECT_EQ(u->ActionKind, 0);
}

TEST_F(Sprite2Test, SelectedSoldierShowsTheMarkerOverItsPicture) {
  ParkOthers({0});
  TSprite2* u = Place(0, 200, 400);
  Tick();
  const uint32_t body = Shown(fixture::SoldierColor(true, 0));
  EXPECT_EQ(SurfaceRGB(220, 425), body);
  EXPECT_NE(SurfaceRGB(201, 401), Shown(fixture::kMarker)) << "the picture's clear border";
  u->Selected = true;
  Tick();
  EXPECT_EQ(SurfaceRGB(201, 401), Shown(fixture::kMarker)) << "the marker's frame";
  EXPECT_EQ(SurfaceRGB(220, 425), body) << "the picture shows inside the frame";
  EXPECT_TRUE(Errors().empty());
}

TEST_F(Sprite2Test, MarkerPlaceOutsideThirtyTwoBitsIsARangeError) {
  TSprite2* u = Place(0, 200, 400);
  u->Selected = true;
  u->Movable = false;
  Engine().X = 4294967296.0;  // drawn at x 200 after the engine's 32-bit wrap
  Tick();
  EXPECT_EQ(Errors(), std::vector<std::string>{"Range check error."});
}

}  // namespace
}  // namespace vd::test
