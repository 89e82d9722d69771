// The sprite engine component: the engine it owns, its binding to a display through the
// display's notifications and the owner's removal notices, and its published property.
#include <gtest/gtest.h>

#include "tests/sprite/SpriteTestUtil.h"
#include "valdrune/dx/Display.h"
#include "valdrune/graphics/Surface.h"
#include "valdrune/object/TypInfo.h"
#include "valdrune/sprite/DXSprite.h"
#include "valdrune/sprite/Registration.h"
#include "valdrune/test/Print.h"

namespace vd {
namespace {

using test::Only;
using test::TLog;
using test::TProbeSprite;

class SpriteEngineComponentTest : public ::testing::Test {
 protected:
  SpriteEngineComponentTest() { new TProbeSprite(sprites.Engine(), "S", &log, {0, 0, 10, 10}); }
  TLog log;
  TDXSpriteEngine sprites{nullptr};
};

TEST_F(SpriteEngineComponentTest, BindingFollowsTheDisplaysState) {
  TDXDraw display(nullptr);
  EXPECT_EQ(sprites.DXDraw(), nullptr);
  sprites.SetDXDraw(&display);  // not initialised yet: no surface
  EXPECT_EQ(sprites.Engine()->Surface(), nullptr);

  display.Initialize();
  EXPECT_EQ(sprites.Engine()->Surface(), display.Surface());
  EXPECT_EQ(sprites.Engine()->SurfaceRect(), (TRect{0, 0, 600, 600}));
  EXPECT_EQ(sprites.Engine()->Width, 600);
  sprites.Draw();
  EXPECT_EQ(sprites.Engine()->DrawCount(), 1);

  display.Finalize();
  EXPECT_EQ(sprites.Engine()->Surface(), nullptr);
  EXPECT_EQ(sprites.Engine()->SurfaceRect(), (TRect{0, 0, 600, 600}));
  log.clear();
  sprites.Draw();  // nothing, and the last count stays
  EXPECT_EQ(sprites.Engine()->DrawCount(), 1);
  EXPECT_TRUE(Only(log, "render").empty());
  sprites.SetDXDraw(nullptr);
}

TEST_F(SpriteEngineComponentTest, BindingToAnInitialisedDisplayGivesTheSurfaceAtOnce) {
  TDXDraw first(nullptr), second(nullptr);
  first.Initialize();
  sprites.SetDXDraw(&first);
  EXPECT_EQ(sprites.Engine()->Surface(), first.Surface());

  sprites.SetDXDraw(&second);  // not initialised: the surface goes with the old binding
  EXPECT_EQ(sprites.DXDraw(), &second);
  EXPECT_EQ(sprites.Engine()->Surface(), nullptr);
  sprites.Draw();
  EXPECT_EQ(sprites.Engine()->DrawCount(), 0);
  EXPECT_TRUE(Only(log, "render").empty());

  sprites.SetDXDraw(&first);
  sprites.SetDXDraw(nullptr);  // unbinding clears it again
  EXPECT_EQ(sprites.Engine()->Surface(), nullptr);
  first.Finalize();
  first.Initialize();  // an unbound component hears nothing more
  EXPECT_EQ(sprites.Engine()->Surface(), nullptr);
}

TEST_F(SpriteEngineComponentTest, DestroyingTheDisplayUnbinds) {
  {
    TDXDraw display(nullptr);
    display.Initialize();
    sprites.SetDXDraw(&display);
  }
  EXPECT_EQ(sprites.DXDraw(), nullptr);
  EXPECT_EQ(sprites.Engine()->Surface(), nullptr);
  sprites.Draw();
  EXPECT_TRUE(Only(log, "render").empty());
}

TEST_F(SpriteEngineComponentTest, RemovalNoticesUnbindWithinAndAcrossOwners) {
  TComponent owner(nullptr);
  auto* display = new TDXDraw(&owner);
  auto* sibling = new TDXSpriteEngine(&owner);
  sibling->SetDXDraw(display);
  sprites.SetDXDraw(display);  // owned elsewhere

  owner.RemoveComponent(display);  // the owner gives it up: its components let go of it
  EXPECT_EQ(sibling->DXDraw(), nullptr);
  EXPECT_EQ(sprites.DXDraw(), display);  // not a component of that owner
  owner.InsertComponent(display);

  delete display;
  EXPECT_EQ(sprites.DXDraw(), nullptr);
  EXPECT_EQ(sibling->DXDraw(), nullptr);

  auto* other = new TDXDraw(&owner);
  sibling->SetDXDraw(other);
  sprites.SetDXDraw(other);
  owner.DestroyComponents();  // the display goes first or last: nobody is left bound
  EXPECT_EQ(sprites.DXDraw(), nullptr);
}

TEST_F(SpriteEngineComponentTest, ComponentDestructionUnbindsThenFreesTheSprites) {
  TDXDraw display(nullptr);
  display.Initialize();
  {
    TDXSpriteEngine local(nullptr);
    new TProbeSprite(local.Engine(), "L", &log, {0, 0, 10, 10});
    local.SetDXDraw(&display);
  }
  EXPECT_EQ(Only(log, "free"), TLog{"free L"});
  display.Finalize();  // would reach the freed component if it were still registered
  display.Initialize();
}

TEST_F(SpriteEngineComponentTest, MoveAndRemoveDeadWorkUnbound) {
  auto* second = new TProbeSprite(sprites.Engine(), "T", &log);
  sprites.Move(1);
  EXPECT_EQ(Only(log, "advance"), (TLog{"advance S 1", "advance T 1"}));
  sprites.Engine()->Movable = false;
  log.clear();
  sprites.Move(1);
  EXPECT_TRUE(Only(log, "advance").empty());

  second->Dead();
  sprites.RemoveDead();
  EXPECT_EQ(Only(log, "free"), TLog{"free T"});
  EXPECT_EQ(sprites.Engine()->AllCount(), 1);
}

TEST(SpriteEngineClassTest, DXDrawIsAPublishedComponentReference) {
  RegisterSpriteClasses();
  const TClassInfo* info = FindClass("TDXSpriteEngine");
  ASSERT_EQ(info, &TDXSpriteEngine::StaticClass());
  EXPECT_TRUE(info->InheritsFrom(TCustomDXSpriteEngine::StaticClass()));
  const TPropInfo* prop = info->FindProp("DXDraw");
  ASSERT_NE(prop, nullptr);
  EXPECT_EQ(prop->Kind, TTypeKind::Class);
  EXPECT_EQ(prop->PropClass(), &TCustomDXDraw::StaticClass());

  TComponent owner(nullptr);
  auto* made = dynamic_cast<TDXSpriteEngine*>(info->Construct(&owner));
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->Owner(), &owner);
  auto* display = new TDXDraw(&owner);
  prop->SetObj(*made, display);
  EXPECT_EQ(made->DXDraw(), display);
  EXPECT_EQ(prop->GetObj(*made), display);
  prop->SetObj(*made, nullptr);
  EXPECT_EQ(made->DXDraw(), nullptr);
}

}  // namespace
}  // namespace vd
