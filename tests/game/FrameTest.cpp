// The frame cycle: when a tick does nothing, and what every tick does.
#include "tests/game/GameTestUtil.h"

namespace vd::test {
namespace {

// Ticks are produced by advancing the backend's clock and letting the application idle, or by
// calling the timer handler directly, and the tests look at how far the archer moved and what was
// drawn. The archer starts at x 430 and walks 2 pixels a tick, which makes its position a count of
// the ticks that did their work.
class FrameTest : public GameTest {
 protected:
  void SetUp() override { Start(); }
};

TEST_F(FrameTest, DisplayThatCannotDrawSkipsTheWholeTick) {
  ASSERT_NE(form, nullptr);
  TSprite2* u = Unit(0);
  u->Selected = true;
  // With Left held, a tick that polled the input would move the selected archer, so x staying at
  // 430 shows that nothing ran.
  hb->SetKey(vk::Left, true);
  form->DXDraw1->Finalize();
  EXPECT_FALSE(form->DXTimer1->Enabled()) << "DXDraw1Finalize disables the timer";
  const int32_t presented = hb->PresentCount();
  // The handler is called directly because the disabled timer would not fire from Tick().
  form->DXTimer1Timer(form->DXTimer1, 1);
  EXPECT_TRUE(form->DXInput1->States.Empty()) << "the input was not polled";
  EXPECT_EQ(u->X, 430);
  EXPECT_EQ(hb->PresentCount(), presented);

  form->DXDraw1->Initialize();
  EXPECT_TRUE(form->DXTimer1->Enabled()) << "DXDraw1Initialize enables it again";
  Tick();
  EXPECT_TRUE(form->DXInput1->States.Contains(StateLeft));
  EXPECT_EQ(u->X, 428);
}

TEST_F(FrameTest, LateTickStillMovesOneStep) {
  ASSERT_NE(form, nullptr);
  TSprite2* u = Unit(0);
  u->Direction = 2;
  hb->AdvanceTicks(200);  // ten periods late
  Application().Idle();
  EXPECT_EQ(u->X, 432);
  // The count of 7 passed to the handler does not multiply the step either.
  form->DXTimer1Timer(form->DXTimer1, 7);
  EXPECT_EQ(u->X, 434);
}

TEST_F(FrameTest, TicksStopWhileTheApplicationIsInactive) {
  ASSERT_NE(form, nullptr);
  TSprite2* u = Unit(0);
  u->Direction = 2;
  Tick(2);
  EXPECT_EQ(u->X, 434);
  hb->InjectFocus(false);
  Events();
  // The clock still advances by 50 periods here; the step after focus returns shows that this time
  // is not made up.
  Tick(50);
  EXPECT_EQ(u->X, 434);
  hb->InjectFocus(true);
  Events();
  Tick();
  EXPECT_EQ(u->X, 436) << "one step after the pause, however long it was";
}

TEST_F(FrameTest, FrameDrawsTheSpritesOverlayAndPresents) {
  ASSERT_NE(form, nullptr);
  const int32_t presented = hb->PresentCount();
  Tick();
  // Three layers and five soldiers make 8 sprites. The overlay has 6 lines because no soldier is
  // selected.
  EXPECT_EQ(Engine().DrawCount(), 8);
  EXPECT_EQ(form->OverlayLines.size(), 6u);
  EXPECT_GT(hb->PresentCount(), presented);
  // The presented window shows the display at its place and the panel beside it.
  const TDirectDrawSurface& screen = hb->Screen();
  ASSERT_EQ(screen.Width(), 800);
  EXPECT_EQ(screen.Pixel(450, 275), form->DXDraw1->Surface()->Pixel(450, 275));
  EXPECT_EQ(screen.Pixel(595, 595), form->DXDraw1->Surface()->Pixel(595, 595));
}

TEST_F(FrameTest, DeadSpritesGoBeforeTheDrawingPass) {
  ASSERT_NE(form, nullptr);
  Unit(4)->Dead();
  Tick();
  EXPECT_EQ(Engine().Count(), 7);
  EXPECT_EQ(Engine().DrawCount(), 7);
}

TEST_F(FrameTest, ErrorInATickIsReportedAndTheNextTickRuns) {
  ASSERT_NE(form, nullptr);
  TSprite2* u = Unit(0);
  SelectedSprite = u;  // described by the overlay
  u->Direction = 2;
  const double saved = u->X;
  // Adding a step of 2 to 1e300 changes nothing in a double, so the value is still too large for
  // an integer when the overlay comes to it.
  u->X = 1e300;  // the overlay cannot round it
  Tick();
  EXPECT_EQ(Errors(), std::vector<std::string>{"Range check error."});
  u->X = saved;
  Tick();
  EXPECT_EQ(Errors().size(), 1u);
  EXPECT_EQ(u->X, saved + 2);
}

}  // namespace
}  // namespace vd::test
