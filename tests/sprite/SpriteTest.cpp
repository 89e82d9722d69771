// The sprite tree and the engine sprite: ownership and counting, draw order, the three
// passes, the hit test, dead sprites, and the rectangle and remainder helpers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "tests/sprite/SpriteTestUtil.h"
#include "valdrune/graphics/Surface.h"
#include "valdrune/sprite/DXSprite.h"
#include "valdrune/test/Print.h"

namespace vd {
namespace {

using test::Only;
using test::TLog;
using test::TProbeSprite;

std::vector<std::string> Names(const TList<TSprite*>* list) {
  std::vector<std::string> out;
  if (list)
    for (TSprite* s : *list) out.push_back(TProbeSprite::NameOf(s));
  return out;
}

// An engine on a 100 x 80 surface.
class SpriteTreeTest : public ::testing::Test {
 protected:
  SpriteTreeTest() {
    surface.SetSize(100, 80, TSurfacePixelFormat::RGB565);
    engine.SetSurface(&surface);
  }
  TProbeSprite* Make(TSprite* parent, const char* name, TRect box = {0, 0, 10, 10}) {
    return new TProbeSprite(parent, name, &log, box);
  }

  TLog log;
  TDirectDrawSurface surface;
  TSpriteEngine engine{nullptr};
};

// ---------------------------------------------------------------------------------------
// Helpers

TEST(SpriteHelpersTest, ModIntKeepsTheSignOfTheDivisorForNegativeRemainders) {
  const int32_t kMin = std::numeric_limits<int32_t>::min();
  struct Case {
    int32_t a, b, expected;
  } cases[] = {
      {7, 3, 1}, {-7, 3, 2},     {-3, 3, 0},    {7, -3, 1},   {-7, -3, -4},
      {0, 5, 0}, {-1, 864, 863}, {kMin, -1, 0}, {kMin, 3, 1}, {5, 0, 5},
  };
  for (const Case& c : cases) EXPECT_EQ(ModInt(c.a, c.b), c.expected) << c.a << " mod " << c.b;
}

TEST(SpriteHelpersTest, ModFloatBringsValuesIntoRangeFromEitherSide) {
  struct Case {
    int32_t i;
    double d, expected;
  } cases[] = {
      {5, 5.1, 0.1}, {5, -0.1, 4.9},  {5, 10.0, 0.0}, {5, 4.99, 4.99},
      {0, 3.3, 3.3}, {0, -2.5, -2.5}, {-4, 5.0, 1.0}, {-4, -5.0, -5.0},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(ModFloat(c.i, c.d), c.expected, 1e-9) << c.d << " mod " << c.i;
  // Just below the divisor the quotient rounds up to 1; the answer is still the value.
  const double below = std::nextafter(5.0, 0.0);
  EXPECT_EQ(ModFloat(5, below), below);
  EXPECT_EQ(ModFloat(5, 5.0), 0.0);
  EXPECT_THROW(ModFloat(1, std::nan("")), ERangeError);
  EXPECT_THROW(ModFloat(1, 1e300), ERangeError);
}

TEST(SpriteHelpersTest, OverlapNeedsCommonAreaPointInRectCountsEveryEdge) {
  const TRect a{0, 0, 10, 10};
  EXPECT_TRUE(OverlapRect(a, {9, 9, 20, 20}));
  EXPECT_FALSE(OverlapRect(a, {10, 0, 20, 10}));  // shares the right edge
  EXPECT_FALSE(OverlapRect(a, {0, -5, 10, 0}));   // shares the top edge
  EXPECT_TRUE(OverlapRect(a, {5, 5, 5, 5}));      // empty, strictly inside
  EXPECT_FALSE(OverlapRect(a, {0, 0, 0, 0}));     // empty, on the corner

  for (TPoint p : {TPoint{0, 0}, TPoint{10, 10}, TPoint{10, 0}, TPoint{5, 10}})
    EXPECT_TRUE(PointInRect(p, a)) << p.X << "," << p.Y;
  for (TPoint p : {TPoint{-1, 0}, TPoint{11, 5}, TPoint{5, 11}})
    EXPECT_FALSE(PointInRect(p, a)) << p.X << "," << p.Y;
}

// ---------------------------------------------------------------------------------------
// Ownership, counting, destruction

TEST_F(SpriteTreeTest, AllCountFollowsConstructionAndDestructionAtAnyDepth) {
  TProbeSprite* a = Make(&engine, "A");
  TProbeSprite* b = Make(a, "B");
  Make(b, "C");
  Make(&engine, "D");
  EXPECT_EQ(engine.AllCount(), 4);
  EXPECT_EQ(engine.Count(), 2);
  EXPECT_EQ(b->Engine(), &engine);
  EXPECT_EQ(b->Parent(), a);

  delete a;  // takes B and C with it
  EXPECT_EQ(engine.AllCount(), 1);
  EXPECT_EQ(engine.Count(), 1);
  EXPECT_EQ(Only(log, "free"), (TLog{"free A", "free B", "free C"}));  // parents start first

  engine.Clear();
  EXPECT_EQ(engine.AllCount(), 0);
  EXPECT_EQ(engine.Children(), nullptr);
  EXPECT_EQ(engine.DrawList(), nullptr);
}

TEST_F(SpriteTreeTest, ChildrenAreDestroyedLastCreatedFirst) {
  {
    TSpriteEngine local(nullptr);
    TProbeSprite* a = Make(&local, "A");
    Make(a, "A1");
    Make(a, "A2");
    Make(&local, "B")->Dead();
    a->Dead();
  }  // the dead ones leave the DeadList while it still exists
  EXPECT_EQ(Only(log, "free"), (TLog{"free B", "free A", "free A2", "free A1"}));
}

TEST_F(SpriteTreeTest, ListsExistOnlyWhileThereAreChildren) {
  TProbeSprite* a = Make(&engine, "A");
  EXPECT_EQ(a->Children(), nullptr);
  EXPECT_EQ(a->DrawList(), nullptr);
  TProbeSprite* b = Make(a, "B");
  ASSERT_NE(a->Children(), nullptr);
  ASSERT_NE(a->DrawList(), nullptr);
  delete b;
  EXPECT_EQ(a->Children(), nullptr);
  EXPECT_EQ(a->DrawList(), nullptr);
}

TEST_F(SpriteTreeTest, SpritesUnderAParentWithoutEngineHaveNone) {
  TProbeSprite loose(nullptr, "L", &log, {0, 0, 10, 10});
  TProbeSprite* child = Make(&loose, "C");
  EXPECT_EQ(loose.Engine(), nullptr);
  EXPECT_EQ(child->Engine(), nullptr);
  EXPECT_EQ(loose.Count(), 1);
  EXPECT_EQ(engine.AllCount(), 0);

  child->Dead();  // marked only: there is no list to join
  EXPECT_TRUE(child->IsDead());
  EXPECT_EQ(engine.DeadList().Count(), 0);
  EXPECT_EQ(child->Collide(), 0);
  loose.Draw();
  EXPECT_TRUE(Only(log, "render").empty());
}

TEST_F(SpriteTreeTest, ItemsRaisesTheSpriteErrorWithoutChildrenAndTheListErrorOutOfRange) {
  TProbeSprite* a = Make(&engine, "A");
  try {
    a->Items(0);
    FAIL() << "no error";
  } catch (const ESpriteError& e) {
    EXPECT_EQ(e.Message, "Index of the list exceeds the range. (0)");
  }
  TProbeSprite* b = Make(a, "B");
  EXPECT_EQ(a->Items(0), b);
  for (int32_t bad : {1, -1}) {
    try {
      a->Items(bad);
      FAIL() << "no error for " << bad;
    } catch (const EListError& e) {
      EXPECT_EQ(e.Message, "List index out of bounds (" + std::to_string(bad) + ")");
    }
  }
}

// Freeing children from the front, the back and the middle, with compactions on the way:
// Items(i) stays the i-th live child in creation order.
TEST_F(SpriteTreeTest, ItemsFollowsCreationOrderAsChildrenAreFreedAnywhere) {
  std::vector<TSprite*> model;
  for (int i = 0; i < 60; ++i) model.push_back(Make(&engine, "S"));
  auto expectModel = [&](const std::string& step) {
    ASSERT_EQ(engine.Count(), static_cast<int32_t>(model.size())) << step;
    for (size_t i = 0; i < model.size(); ++i)
      ASSERT_EQ(engine.Items(static_cast<int32_t>(i)), model[i]) << step << ", item " << i;
  };
  const struct {
    const char* what;
    int times;
    size_t (*at)(size_t count);
  } steps[] = {
      {"first", 25, [](size_t) -> size_t { return 0; }},
      {"last", 5, [](size_t n) { return n - 1; }},
      {"middle", 10, [](size_t n) { return n / 2; }},
      {"first again", 15, [](size_t) -> size_t { return 0; }},
  };
  for (const auto& step : steps)
    for (int k = 0; k < step.times; ++k) {
      const size_t i = step.at(model.size());
      delete engine.Items(static_cast<int32_t>(i));
      model.erase(model.begin() + static_cast<std::ptrdiff_t>(i));
      expectModel(std::string(step.what) + " " + std::to_string(k));
    }
  model.push_back(Make(&engine, "new"));  // appended after the holes
  expectModel("appended");
  while (engine.Count() > 0) delete engine.Items(0);
  EXPECT_EQ(engine.Children(), nullptr);
}

// ---------------------------------------------------------------------------------------
// Z order

TEST_F(SpriteTreeTest, DrawListKeepsAscendingZAndPutsNewcomersBeforeEqualZ) {
  TProbeSprite* a = Make(&engine, "A");
  TProbeSprite* b = Make(&engine, "B");
  TProbeSprite* c = Make(&engine, "C");
  EXPECT_EQ(Names(engine.DrawList()), (std::vector<std::string>{"C", "B", "A"}));

  c->SetZ(2);
  EXPECT_EQ(Names(engine.DrawList()), (std::vector<std::string>{"B", "A", "C"}));
  c->SetZ(2);  // unchanged: no re-sort
  EXPECT_EQ(Names(engine.DrawList()), (std::vector<std::string>{"B", "A", "C"}));

  b->SetZ(2);  // lands before C, which already had Z 2
  EXPECT_EQ(Names(engine.DrawList()), (std::vector<std::string>{"A", "B", "C"}));
  a->SetZ(5);
  b->SetZ(-1);
  EXPECT_EQ(Names(engine.DrawList()), (std::vector<std::string>{"B", "C", "A"}));
  EXPECT_EQ(Names(engine.Children()), (std::vector<std::string>{"A", "B", "C"}));

  engine.Draw();
  EXPECT_EQ(Only(log, "render"), (TLog{"render B", "render C", "render A"}));
}

TEST_F(SpriteTreeTest, DrawListStaysSortedThroughManyChanges) {
  std::vector<TProbeSprite*> all;
  for (int i = 0; i < 40; ++i) all.push_back(Make(&engine, "S"));
  for (int i = 0; i < 40; ++i) all[static_cast<size_t>(i)]->SetZ((i * 7) % 5 - 2);
  for (int i = 0; i < 40; i += 3) all[static_cast<size_t>(i)]->SetZ(i % 4);
  delete all[10];
  delete all[25];
  const TList<TSprite*>& list = *engine.DrawList();
  ASSERT_EQ(list.Count(), 38);
  for (int32_t i = 1; i < list.Count(); ++i) EXPECT_LE(list[i - 1]->Z(), list[i]->Z());
}

TEST_F(SpriteTreeTest, AResortedSpriteLandsBeforeItsNewEqualsEveryTime) {
  TProbeSprite* a = Make(&engine, "A");
  TProbeSprite* b = Make(&engine, "B");
  TProbeSprite* c = Make(&engine, "C");
  TProbeSprite* d = Make(&engine, "D");
  struct Step {
    TProbeSprite* sprite;
    int32_t z;
    std::vector<std::string> order;
  } steps[] = {
      {a, 1, {"D", "C", "B", "A"}}, {b, 1, {"D", "C", "B", "A"}}, {a, 0, {"A", "D", "C", "B"}},
      {c, 1, {"A", "D", "C", "B"}}, {d, 1, {"A", "D", "C", "B"}}, {b, 1, {"A", "D", "C", "B"}},
      {b, 0, {"B", "A", "D", "C"}}, {b, 1, {"A", "B", "D", "C"}}, {d, 2, {"A", "B", "C", "D"}},
      {a, 2, {"B", "C", "A", "D"}}, {c, 2, {"B", "C", "A", "D"}},
  };
  for (const Step& s : steps) {
    s.sprite->SetZ(s.z);
    EXPECT_EQ(Names(engine.DrawList()), s.order) << s.sprite->Name << " to " << s.z;
  }
}

// Many siblings, many re-sorts, creations and removals among few Z values: after each one
// the draw order is the one that inserting by the rule into a plain list gives.
TEST_F(SpriteTreeTest, TheDrawOrderAfterManyResortsIsTheInsertionRulesOrder) {
  std::vector<TProbeSprite*> reference, all;
  auto insert = [&](TProbeSprite* s) {
    auto at = std::lower_bound(reference.begin(), reference.end(), s,
                               [](TSprite* x, TSprite* y) { return x->Z() < y->Z(); });
    reference.insert(at, s);
  };
  auto erase = [&](TProbeSprite* s) {
    reference.erase(std::find(reference.begin(), reference.end(), s));
  };
  uint32_t lcg = 7;
  auto next = [&](uint32_t n) {
    lcg = lcg * 1664525u + 1013904223u;
    return (lcg >> 8) % n;
  };
  for (int step = 0; step < 3000; ++step) {
    const uint32_t what = next(10);
    if (all.size() < 40 && (what < 2 || all.empty())) {
      TProbeSprite* s = Make(&engine, "S");
      all.push_back(s);
      insert(s);
    } else if (what == 2 && all.size() > 20) {
      const size_t i = next(static_cast<uint32_t>(all.size()));
      erase(all[i]);
      delete all[i];
      all.erase(all.begin() + static_cast<std::ptrdiff_t>(i));
    } else {
      TProbeSprite* s = all[next(static_cast<uint32_t>(all.size()))];
      const auto z = static_cast<int32_t>(next(3));
      if (z == s->Z()) continue;
      erase(s);
      s->SetZ(z);
      insert(s);
    }
    const TList<TSprite*>& list = *engine.DrawList();
    ASSERT_EQ(list.Count(), static_cast<int32_t>(reference.size())) << step;
    for (int32_t i = 0; i < list.Count(); ++i)
      ASSERT_EQ(list[i], reference[static_cast<size_t>(i)]) << "entry " << i << ", step " << step;
  }
}

// ---------------------------------------------------------------------------------------
// Drawing pass

TEST_F(SpriteTreeTest, DrawingCullsAgainstTheSurfaceButStillVisitsChildren) {
  struct Case {
    const char* name;
    TRect box;
    bool rendered;
  } cases[] = {
      {"inside", {10, 10, 20, 20}, true},          {"overlapping-left", {-9, 0, 1, 10}, true},
      {"touching-left", {-10, 0, 0, 10}, false},   {"touching-right", {100, 0, 110, 10}, false},
      {"touching-bottom", {0, 80, 10, 90}, false}, {"far-off", {300, 300, 310, 310}, false},
      {"empty-inside", {50, 50, 50, 50}, true},
  };
  for (const Case& c : cases) Make(&engine, c.name, c.box);
  // A culled parent whose child, relative to it, lies back on the surface.
  TProbeSprite* off = Make(&engine, "off-parent", {-50, 0, -40, 10});
  Make(off, "child-on", {60, 0, 70, 10});

  engine.Draw();
  for (const Case& c : cases) {
    bool drawn = !Only(log, std::string("render ") + c.name).empty();
    EXPECT_EQ(drawn, c.rendered) << c.name;
  }
  EXPECT_TRUE(Only(log, "render off-parent").empty());
  EXPECT_EQ(Only(log, "render child-on").size(), 1u);
  EXPECT_EQ(engine.DrawCount(), 4);  // inside, overlapping-left, empty-inside, child-on

  engine.Draw();  // counted afresh
  EXPECT_EQ(engine.DrawCount(), 4);
}

TEST_F(SpriteTreeTest, AnInvisibleSpriteHidesItsSubtreeAndChildrenDrawOverParents) {
  TProbeSprite* hidden = Make(&engine, "hidden");
  Make(hidden, "under-hidden");
  hidden->Visible = false;
  TProbeSprite* p = Make(&engine, "P");
  p->SetZ(1);
  Make(p, "P1")->SetZ(-5);  // below its siblings, still after its parent
  Make(&engine, "Q")->SetZ(2);
  engine.Draw();
  EXPECT_EQ(Only(log, "render"), (TLog{"render P", "render P1", "render Q"}));
  EXPECT_EQ(engine.DrawCount(), 3);
}

TEST_F(SpriteTreeTest, WorldPositionAddsEveryAncestorAndBoundsTruncateTowardZero) {
  engine.X = 100.5;
  engine.Y = -3;
  TProbeSprite* a = Make(&engine, "A");
  a->X = -200.25;
  a->Y = 1.5;
  TProbeSprite* b = Make(a, "B", {0, 0, 4, 6});
  b->X = 0.5;
  b->Y = 0.9;
  EXPECT_DOUBLE_EQ(b->WorldX(), -99.25);
  EXPECT_DOUBLE_EQ(b->WorldY(), -0.6);
  EXPECT_EQ(b->BoundsRect(), (TRect{-99, 0, -95, 6}));
}

TEST_F(SpriteTreeTest, SetSurfaceTakesItsSizeAndNoneKeepsTheRectangle) {
  EXPECT_EQ(engine.SurfaceRect(), (TRect{0, 0, 100, 80}));
  EXPECT_EQ(engine.Width, 100);
  EXPECT_EQ(engine.Height, 80);
  engine.SetSurface(nullptr);
  EXPECT_EQ(engine.Surface(), nullptr);
  EXPECT_EQ(engine.SurfaceRect(), (TRect{0, 0, 100, 80}));
  EXPECT_EQ(engine.Width, 100);

  TSpriteEngine fresh(nullptr);
  EXPECT_EQ(fresh.SurfaceRect(), TRect{});
  Make(&fresh, "F", {0, 0, 10, 10});
  fresh.Draw();  // no surface ever set: nothing overlaps the empty rectangle
  EXPECT_EQ(fresh.DrawCount(), 0);
}

// ---------------------------------------------------------------------------------------
// Movement pass

TEST_F(SpriteTreeTest, MoveSkipsImmovableSubtreesAndTakesEachCountAfterAdvance) {
  TProbeSprite* a = Make(&engine, "A");
  TProbeSprite* frozen = Make(&engine, "F");
  Make(frozen, "F1");
  frozen->Movable = false;
  bool spawned = false;
  a->OnAdvance = [&](TProbeSprite& self) {
    if (spawned) return;
    spawned = true;
    Make(&self, "A-child");    // under A: counted after A's Advance, moves now
    Make(&engine, "sibling");  // under the engine: its count was taken already
  };
  engine.Move(3);
  EXPECT_EQ(Only(log, "advance"), (TLog{"advance A 3", "advance A-child 3"}));

  log.clear();
  engine.Move(1);
  EXPECT_EQ(Only(log, "advance"), (TLog{"advance A 1", "advance A-child 1", "advance sibling 1"}));
}

// ---------------------------------------------------------------------------------------
// Collision walk

// Origin I at (0,0) 10 x 10; top-level S1 (with S1a) and S2 (with S2a), all overlapping I.
class CollisionWalkTest : public SpriteTreeTest {
 protected:
  CollisionWalkTest() {
    origin = Make(&engine, "I");
    s1 = Make(&engine, "S1", {5, 5, 15, 15});
    Make(s1, "S1a", {0, 0, 2, 2});  // relative to S1: at (5, 5)
    s2 = Make(&engine, "S2", {0, 5, 10, 15});
    Make(s2, "S2a", {-2, -2, 1, 1});
  }
  TProbeSprite* origin;
  TProbeSprite* s1;
  TProbeSprite* s2;
};

TEST_F(CollisionWalkTest, WalksDepthFirstInCreationOrderAskingBothSides) {
  Make(origin, "I-child", {0, 0, 3, 3});   // the origin's own children are tested
  Make(&engine, "far", {50, 50, 60, 60});  // no overlap: nothing asked
  EXPECT_EQ(origin->Collide(), 5);
  EXPECT_EQ(Only(log, "hit"),
            (TLog{"hit I>I-child", "hit I>S1", "hit I>S1a", "hit I>S2", "hit I>S2a"}));
  EXPECT_EQ(Only(log, "ask"),
            (TLog{"ask I>I-child", "ask I-child>I", "ask I>S1", "ask S1>I", "ask I>S1a",
                  "ask S1a>I", "ask I>S2", "ask S2>I", "ask I>S2a", "ask S2a>I"}));
  EXPECT_EQ(engine.CollisionSprite(), origin);
  EXPECT_EQ(engine.CollisionRect(), (TRect{0, 0, 10, 10}));
}

TEST_F(CollisionWalkTest, DoneStopsTheDescentButNotTheRemainingSiblings) {
  enum class Stop { SetDone, TurnNonCollidable, Die };
  for (Stop how : {Stop::SetDone, Stop::TurnNonCollidable, Stop::Die}) {
    log.clear();
    origin->Collidable = true;
    origin->OnCollided = [how](TProbeSprite& self, TSprite*, bool& done) {
      if (how == Stop::SetDone) done = true;
      if (how == Stop::TurnNonCollidable) self.Collidable = false;
      if (how == Stop::Die) self.Dead();
    };
    EXPECT_EQ(origin->Collide(), 2) << static_cast<int>(how);
    EXPECT_EQ(Only(log, "hit"), (TLog{"hit I>S1", "hit I>S2"})) << static_cast<int>(how);
    EXPECT_TRUE(engine.CollisionDone());
  }
}

TEST_F(CollisionWalkTest, RefusalsNonCollidableSubtreesAndDeadSprites) {
  s1->Accepts = false;  // S1 says no: I's question came first and was asked
  s2->Collidable = false;
  TProbeSprite* dead = Make(&engine, "dead", {0, 0, 5, 5});
  dead->Dead();
  EXPECT_EQ(origin->Collide(), 2);
  EXPECT_EQ(Only(log, "hit"), (TLog{"hit I>S1a", "hit I>dead"}));
  EXPECT_EQ(Only(log, "ask S2"), TLog{});  // S2 and S2a skipped whole

  origin->Accepts = false;  // I says no: the other side is never asked
  log.clear();
  EXPECT_EQ(origin->Collide(), 0);
  EXPECT_EQ(Only(log, "ask S1a"), TLog{});
}

TEST_F(CollisionWalkTest, TheOriginsRectangleIsTakenOnce) {
  origin->OnCollided = [](TProbeSprite& self, TSprite*, bool&) { self.X = 500; };
  EXPECT_EQ(origin->Collide(), 4);
  EXPECT_EQ(engine.CollisionRect(), (TRect{0, 0, 10, 10}));
}

// Sprites are tested and drawn where they are when the pass reaches them, also when a
// call of the pass has moved the whole world meanwhile. The engine's own classes: the
// passes handle them without virtual calls, once a first pass has found what they are.
TEST_F(SpriteTreeTest, PassesSeeTheWorldMovedByAnEarlierCall) {
  TProbeSprite* origin = Make(&engine, "I", {0, 0, 10, 10});
  for (double x : {5.0, 25.0, 25.0}) {
    auto* plain = new TSprite(&engine);
    plain->X = x;
    plain->Width = plain->Height = 10;
  }
  EXPECT_EQ(origin->Collide(), 1);
  bool scrolled = false;
  origin->OnCollided = [&](TProbeSprite&, TSprite*, bool&) {
    if (!scrolled) engine.X -= 20;  // brings the other two onto the query's rectangle
    scrolled = true;
  };
  EXPECT_EQ(origin->Collide(), 3);

  engine.Clear();
  engine.X = 0;
  TProbeSprite* first = Make(&engine, "F", {0, 0, 10, 10});
  first->SetZ(-1);
  for (int i = 0; i < 2; ++i) {
    auto* image = new TImageSprite(&engine);  // without an image: counted, draws nothing
    image->Width = image->Height = 10;
  }
  engine.Draw();
  EXPECT_EQ(engine.DrawCount(), 3);
  first->OnRender = [&](TProbeSprite&) { engine.X = 1000; };
  engine.Draw();
  EXPECT_EQ(engine.DrawCount(), 1);  // the others are off the surface by the time they come
}

TEST_F(CollisionWalkTest, QueriesThatFindNothing) {
  origin->Collidable = false;
  EXPECT_EQ(origin->Collide(), 0);
  origin->Collidable = true;
  origin->Dead();
  EXPECT_EQ(origin->Collide(), 0);
  EXPECT_EQ(engine.Collide(), 0);  // the engine has no engine
  EXPECT_TRUE(Only(log, "ask").empty());
  EXPECT_TRUE(Only(log, "hit").empty());
}

// ---------------------------------------------------------------------------------------
// Hit test

TEST_F(SpriteTreeTest, SpriteAtFindsTheHighestZWithInclusiveEdges) {
  engine.X = 0.5;  // the point is probed at (x - 0.5, y), rounded half to even
  TProbeSprite* a = Make(&engine, "A", {10, 10, 20, 20});
  TProbeSprite* b = Make(&engine, "B", {15, 15, 25, 25});  // equal Z, created after A
  TProbeSprite* c = Make(a, "C", {5, 5, 10, 10});          // child of A at world (15, 15)
  TProbeSprite* top = Make(&engine, "Top", {40, 40, 45, 45});
  top->SetZ(3);
  TProbeSprite* hidden = Make(&engine, "Hidden", {60, 0, 70, 10});
  hidden->Visible = false;
  TProbeSprite* under = Make(hidden, "Under", {0, 0, 5, 5});  // world (60, 0)
  under->SetZ(-1);

  struct Case {
    int32_t x, y;
    TSprite* expected;
  } cases[] = {
      {10, 10, a},                          // 9.5 rounds to 10: A's left edge
      {11, 10, a},      {21, 20, a},        // 20.5 rounds to 20: right and bottom edges count
      {22, 20, b},                          // 21.5 rounds to 22: beyond A
      {16, 16, a},                          // A, B and A's child C: A first reached among Z 0
      {45, 45, top},    {46, 45, nullptr},  // 45.5 rounds to 46: outside
      {0, 0, nullptr},  {61, 1, under},     // the hidden parent is no candidate, its child is
      {67, 8, nullptr},
  };
  for (const Case& k : cases)
    EXPECT_EQ(TProbeSprite::NameOf(engine.SpriteAt(k.x, k.y)), TProbeSprite::NameOf(k.expected))
        << k.x << "," << k.y;

  c->SetZ(1);
  EXPECT_EQ(engine.SpriteAt(16, 16), c);  // higher Z wins whatever its depth
  b->SetZ(1);
  EXPECT_EQ(engine.SpriteAt(16, 16), c);  // equal Z: C is reached before B
  b->SetZ(2);
  EXPECT_EQ(engine.SpriteAt(16, 16), b);
}

TEST_F(SpriteTreeTest, SpriteAtIgnoresFlagsOtherThanVisibleAndTheCallerItself) {
  TProbeSprite* a = Make(&engine, "A", {3, 3, 13, 13});
  a->Collidable = false;
  a->Movable = false;
  a->Dead();
  EXPECT_EQ(engine.SpriteAt(5, 5), a);
  TProbeSprite* inner = Make(a, "In", {0, 0, 4, 4});
  EXPECT_EQ(a->SpriteAt(5, 5), inner);      // (5, 5) is in A's parent's space: (2, 2) in A
  EXPECT_EQ(a->SpriteAt(12, 12), nullptr);  // A itself is not a candidate
}

// ---------------------------------------------------------------------------------------
// Dead sprites

TEST_F(SpriteTreeTest, DeadSpritesStayInTheTreeUntilRemoveDead) {
  engine.RemoveDead();  // empty list: nothing happens
  EXPECT_EQ(engine.AllCount(), 0);

  TProbeSprite* parent = Make(&engine, "P");
  TProbeSprite* child = Make(parent, "C");
  Make(&engine, "Alive");
  child->Dead();
  parent->Dead();
  parent->Dead();  // once on the list
  EXPECT_EQ(engine.DeadList().Count(), 2);
  EXPECT_TRUE(parent->IsDead());

  engine.Move(1);
  engine.Draw();
  EXPECT_EQ(Only(log, "advance").size(), 3u);
  EXPECT_EQ(engine.DrawCount(), 3);

  engine.RemoveDead();
  EXPECT_EQ(Only(log, "free"), (TLog{"free P", "free C"}));  // each freed once
  EXPECT_EQ(engine.DeadList().Count(), 0);
  EXPECT_EQ(engine.AllCount(), 1);
  EXPECT_EQ(engine.Count(), 1);
}

// A long list whose sprites, as they go, free sprites further down the list and mark
// others dead: each is freed once, the last marked first, the newly marked among them.
TEST_F(SpriteTreeTest, RemoveDeadCopesWithSpritesThatFreeAndMarkOthersOnTheWay) {
  class TFreeing : public TProbeSprite {
   public:
    using TProbeSprite::TProbeSprite;
    ~TFreeing() override {
      if (OnFree) OnFree();
    }
    std::function<void()> OnFree;
  };
  std::vector<TFreeing*> dead;
  for (int i = 0; i < 40; ++i)
    dead.push_back(new TFreeing(&engine, ("D" + std::to_string(i)).c_str(), &log));
  TProbeSprite* late = Make(&engine, "Late");
  TProbeSprite* alive = Make(&engine, "Alive");
  for (TFreeing* d : dead) d->Dead();
  dead[39]->OnFree = [&] {
    delete dead[30];  // among the next ones the list looks at
    delete dead[5];
    late->Dead();
  };
  dead[20]->OnFree = [&] { delete dead[12]; };

  engine.RemoveDead();
  // A sprite's own note comes after what its destructor frees.
  TLog expected{"free D30", "free D5", "free D39", "free Late"};
  for (int i = 38; i >= 0; --i)
    if (i == 20)
      expected.insert(expected.end(), {"free D12", "free D20"});
    else if (i != 30 && i != 12 && i != 5)
      expected.push_back("free D" + std::to_string(i));
  EXPECT_EQ(Only(log, "free"), expected);
  EXPECT_EQ(engine.DeadList().Count(), 0);
  EXPECT_EQ(engine.AllCount(), 1);
  ASSERT_EQ(engine.Count(), 1);
  EXPECT_EQ(engine.Items(0), alive);
}

TEST_F(SpriteTreeTest, DestroyingADeadSpriteTakesItOffTheList) {
  TProbeSprite* a = Make(&engine, "A");
  TProbeSprite* b = Make(&engine, "B");
  a->Dead();
  b->Dead();
  delete a;
  ASSERT_EQ(engine.DeadList().Count(), 1);
  EXPECT_EQ(engine.DeadList()[0], b);
}

}  // namespace
}  // namespace vd
