// The player's commands: keys, the mouse over the display, the side panel's arrows.
#include "tests/game/GameTestUtil.h"

namespace vd::test {
namespace {

// Events are injected into the headless backend, dispatched by the application, and judged by what
// they leave behind: the mouse globals, SelectedSprite, the soldiers' fields, the timer and the
// error boxes. SetUp starts a fresh game for each test, and a failed ASSERT inside that helper
// does not end the test, which is why the bodies check form first. A click selects by the position
// the last mouse move recorded, so tests move before they click. World positions are display
// positions minus the engine's offset, so tests that set Engine().X or Y move the mouse
// afterwards.
class CommandsTest : public GameTest {
 protected:
  void SetUp() override { Start(); }
};

// Virtual key codes 114 to 117 are F3 to F6. SamplesStarted() accumulates, so comparing it with
// the growing list after each key checks the order as well as the names.
TEST_F(CommandsTest, FunctionKeysPlayTheirSamples) {
  ASSERT_NE(form, nullptr);
  const struct {
    uint16_t key;
    const char* sample;
  } keys[] = {{114, "My_Lord"}, {115, "Your_Eminence"}, {116, "Your_orders"}, {117, "Arghh"}};
  std::vector<std::string> expected;
  for (const auto& k : keys) {
    SCOPED_TRACE(k.sample);
    Key(k.key);
    expected.push_back(k.sample);
    EXPECT_EQ(form->SamplesStarted(), expected);
    TWaveCollectionItem* item = form->DXWaveList1->Items()->Find(k.sample);
    ASSERT_FALSE(item->Copies().empty());
    EXPECT_TRUE(item->Copies().back()->Playing());
  }
  Key(113);  // F2 and the other keys do nothing here
  Key('Q');
  EXPECT_EQ(form->SamplesStarted().size(), 4u);
  EXPECT_TRUE(Errors().empty());
}

// The key is handed over as a variable so that a handler changing it would show. 65 is 'A', which
// also raises the timer's interval from its starting 20 to 21.
TEST_F(CommandsTest, KeyCodeIsLeftAsItIs) {
  ASSERT_NE(form, nullptr);
  uint16_t key = 65;
  form->FormKeyDown(form, key, {});
  EXPECT_EQ(key, 65);
  EXPECT_EQ(form->DXTimer1->Interval(), 21u);
}

TEST_F(CommandsTest, IntervalKeysStopAtTheEndsOfItsRange) {
  ASSERT_NE(form, nullptr);
  // The interval starts at 20 and each Z takes off 1, so twenty presses land exactly on 0 without
  // an error; the next one would go below zero and must leave the value alone.
  for (int i = 0; i < 20; ++i) Key('Z');
  EXPECT_EQ(form->DXTimer1->Interval(), 0u);
  EXPECT_TRUE(Errors().empty());
  Key('Z');
  EXPECT_EQ(form->DXTimer1->Interval(), 0u);
  EXPECT_EQ(Errors(), std::vector<std::string>{"Integer overflow."});
  Key('A');
  EXPECT_EQ(form->DXTimer1->Interval(), 1u);

  // The upper end behaves the same way: UINT32_MAX plus 1 does not fit, so the value stays and a
  // second error joins the first.
  form->DXTimer1->SetInterval(UINT32_MAX);
  Key('A');
  EXPECT_EQ(form->DXTimer1->Interval(), UINT32_MAX);
  EXPECT_EQ(Errors().size(), 2u);
}

TEST_F(CommandsTest, F12PausesResumesAndRestartsTheMusic) {
  ASSERT_NE(form, nullptr);
  TMediaPlayer& mp = *form->MediaPlayer1;
  ASSERT_EQ(mp.Mode(), TMPModes::mpPlaying);
  // Letting the music run first gives a paused position above 0; without that, resuming and
  // restarting could not be told apart below.
  Mixer().Sleep(500);
  Key(123);
  EXPECT_EQ(mp.Mode(), TMPModes::mpPaused);
  const int32_t at = mp.Position();
  EXPECT_GT(at, 0);
  Key(123);
  EXPECT_EQ(mp.Mode(), TMPModes::mpPlaying);
  EXPECT_EQ(mp.Position(), at) << "it goes on from where it paused";

  // Sleeping the whole length plus 500 passes the end of the track wherever playback was resumed.
  Mixer().Sleep(static_cast<uint32_t>(mp.Length()) + 500);  // to the end of the track
  EXPECT_EQ(mp.Mode(), TMPModes::mpStopped);
  Key(123);
  EXPECT_EQ(mp.Mode(), TMPModes::mpPlaying);
  EXPECT_LT(mp.Position(), at) << "played from the start again";
  EXPECT_TRUE(Errors().empty());
}

// Key 27 is Escape. Closing the main window also marks the application terminated, so Run()
// returns instead of waiting for more events.
TEST_F(CommandsTest, EscapeClosesTheWindowAndEndsTheLoop) {
  ASSERT_NE(form, nullptr);
  Key(27);
  EXPECT_TRUE(form->Closed());
  EXPECT_TRUE(Application().Terminated());
  Application().Run();  // ends at once, destroying the window: the display finalises
  EXPECT_EQ(Form1, nullptr);
  EXPECT_EQ(Application().ExitCode, 0);
}

TEST_F(CommandsTest, MouseMoveRecordsDisplayAndWorldPositions) {
  ASSERT_NE(form, nullptr);
  // The world lies 16 pixels to the left, so display x 100 is world x 100 - (-16) = 116, while the
  // display position stays 100.
  Engine().X = -16;
  Move(100, 50);
  EXPECT_EQ(Mouse_Abs_X, 100);
  EXPECT_EQ(Mouse_Abs_Y, 50);
  EXPECT_EQ(Mouse_X, 116);
  EXPECT_EQ(Mouse_Y, 50);
  EXPECT_FALSE(MouseOverPanel);

  // 10 - 2.5 = 7.5 gives 8 and 10 + 3.5 = 13.5 gives 14. Rounding the offsets first, to 2 and -4,
  // gives the same results.
  Engine().X = 2.5;  // halves round to even
  Engine().Y = -3.5;
  Move(10, 10);
  EXPECT_EQ(Mouse_X, 8);
  EXPECT_EQ(Mouse_Y, 14);

  Move(700, 500);  // over the side panel: the picture's handler
  EXPECT_TRUE(MouseOverPanel);
  EXPECT_EQ(Mouse_Abs_X, 10) << "the display position is not touched";
  Move(20, 20);
  EXPECT_FALSE(MouseOverPanel);

  // 20 + 3e9 is beyond the 32-bit maximum of 2147483647, so the conversion reports an error
  // instead of wrapping.
  Engine().X = -3e9;
  Move(20, 20);
  EXPECT_EQ(Errors(), std::vector<std::string>{"Range check error."});
}

// A press is recorded for the middle and the right button here, but a release counts for the left
// one alone, so EndX is still 0 after the middle button's click.
TEST_F(CommandsTest, PressAndReleaseRecordStartAndEnd) {
  ASSERT_NE(form, nullptr);
  hb->InjectMouseDown(2, 40, 60);
  hb->InjectMouseUp(2, 45, 65);
  Events();
  EXPECT_EQ(StartX, 40);
  EXPECT_EQ(StartY, 60);
  EXPECT_EQ(EndX, 0) << "only the left button's release is recorded";
  // The pair is mismatched on purpose: a right press moves the start and a left release moves the
  // end, each without regard to the other.
  hb->InjectMouseDown(1, 41, 61);
  hb->InjectMouseUp(0, 47, 67);
  Events();
  EXPECT_EQ(StartX, 41);
  EXPECT_EQ(EndX, 47);
  EXPECT_EQ(EndY, 67);
}

TEST_F(CommandsTest, LeftClickSelectsTheSoldierUnderTheMouse) {
  ASSERT_NE(form, nullptr);
  // Another soldier is selected beforehand so that the test can see the click clear it.
  Unit(2)->Selected = true;
  const TPoint archer = CentreOf(*Unit(0));
  Move(archer.X, archer.Y);
  Click(0, archer.X, archer.Y);
  EXPECT_TRUE(Unit(0)->Selected);
  EXPECT_FALSE(Unit(2)->Selected);
  EXPECT_EQ(SelectedSprite, Unit(0));

  // Empty ground: nobody selected; the sprite found is the layer there, or none.
  Move(25, 25);  // the pebbles, made before the grass
  // The Selected flags and SelectedSprite are separate: clicking a layer clears the soldiers'
  // flags yet leaves SelectedSprite pointing at the layer. Code using SelectedSprite has to allow
  // for a sprite that is not a soldier, and for null.
  Click(0, 25, 25);
  EXPECT_FALSE(Unit(0)->Selected);
  EXPECT_EQ(SelectedSprite, Engine().Items(kPebbles));
  Move(200, 500);
  Click(0, 200, 500);
  EXPECT_EQ(SelectedSprite, nullptr);
  EXPECT_TRUE(SelectUnitAtMouse() == false);
}

TEST_F(CommandsTest, ClickUsesTheLastMovementNotTheReleasePoint) {
  ASSERT_NE(form, nullptr);
  const TPoint archer = CentreOf(*Unit(0));
  Move(archer.X, archer.Y);
  // The two positions part here: selection goes by the recorded movement over the archer, while
  // EndX takes the release point, 200.
  Click(0, 200, 500);  // released elsewhere
  EXPECT_EQ(SelectedSprite, Unit(0));
  EXPECT_EQ(EndX, 200);
  // The hit point lies one pixel right of and below the mouse.
  const TSprite2* u = Unit(1);
  // With the engine at 0, a mouse at X - 1 tests point X, the first column inside the soldier. One
  // pixel further left tests X - 1, which misses.
  Move(static_cast<int32_t>(u->X) - 1, static_cast<int32_t>(u->Y) - 1);
  Click(0, 0, 0);
  EXPECT_EQ(SelectedSprite, u);
  Move(static_cast<int32_t>(u->X) - 2, static_cast<int32_t>(u->Y) - 1);
  Click(0, 0, 0);
  EXPECT_NE(SelectedSprite, u);
}

TEST_F(CommandsTest, OverlappingSoldiersGiveTheFirstCreated) {
  ASSERT_NE(form, nullptr);
  Unit(1)->X = Unit(0)->X + 10;  // the second soldier under the archer's right half
  Unit(1)->Y = Unit(0)->Y;
  // The mouse is 30 pixels into the archer and 20 into the second soldier, so both are hit and
  // creation order decides.
  Move(static_cast<int32_t>(Unit(0)->X) + 30, static_cast<int32_t>(Unit(0)->Y) + 20);
  Click(0, 0, 0);
  EXPECT_EQ(SelectedSprite, Unit(0));
  EXPECT_TRUE(Unit(0)->Selected);
  EXPECT_FALSE(Unit(1)->Selected);
}

TEST_F(CommandsTest, RightClickOrdersTheSelectedSoldier) {
  ASSERT_NE(form, nullptr);
  TSprite2* archer = Unit(0);
  const TPoint c = CentreOf(*archer);
  Move(c.X, c.Y);
  Click(0, c.X, c.Y);
  ASSERT_EQ(SelectedSprite, archer);
  // Direction is set to a value the order must overwrite, so the 0 expected below proves that the
  // order wrote it. The loop sets it again after each case.
  archer->Direction = 5;

  const struct {
    double engineX, engineY;
    int32_t mouseX, mouseY;  // display pixels
    // The expected targets are the world position less half the soldier's size (20 and 25), halved
    // with truncation and doubled again. For y 100: 75 div 2 = 37, giving 74. For x -5: -25 div 2
    // = -12, giving -24. Targets are therefore even, which suits soldiers that start on even
    // positions and walk 2 pixels a tick.
    double targetX, targetY;
  } cases[] = {{0, 0, 200, 100, 180, 74},  // world (200, 100)
               {10, -7, 5, 0, -24, -18},   // world (-5, 7)
               {0, 0, 21, 26, 0, 0},       // (21 - 20) div 2 and (26 - 25) div 2 truncate
               {0, 0, 19, 24, 0, 0}};      // toward zero, not down
  for (const auto& k : cases) {
    SCOPED_TRACE(k.targetX);
    Engine().X = k.engineX;
    Engine().Y = k.engineY;
    Move(k.mouseX, k.mouseY);
    Click(1, 0, 0);
    EXPECT_EQ(archer->ActionKind, 2);
    EXPECT_EQ(archer->Direction, 0);
    EXPECT_EQ(archer->TargetX, k.targetX);
    EXPECT_EQ(archer->TargetY, k.targetY);
    archer->Direction = 5;
  }
}

TEST_F(CommandsTest, RightClickWithoutASelectedSoldierDoesNothing) {
  ASSERT_NE(form, nullptr);
  Move(25, 25);
  // This leaves SelectedSprite set but not to a soldier, the case in which a right click must not
  // give an order.
  Click(0, 25, 25);  // the pebbles
  Move(200, 200);
  Click(1, 200, 200);
  Click(2, 200, 200);
  for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(Unit(i)->ActionKind, 0);
  EXPECT_TRUE(Errors().empty());
}

// Ten ticks at 8 pixels each make the 80 in the table, whose rows also use different mouse
// buttons. Scrolling changes the engine's offset, so WorldX moves while a sprite's own X stays.
TEST_F(CommandsTest, ArrowsScrollWhileTheButtonIsHeld) {
  ASSERT_NE(form, nullptr);
  const struct {
    TLabel* label;
    int32_t button;
    double dx, dy;
  } arrows[] = {{form->Label_Right, 0, -80, 0},
                {form->Label_Left, 1, 80, 0},
                {form->Label_Up, 2, 0, 80},
                {form->Label_Down, 0, 0, -80}};
  for (const auto& a : arrows) {
    SCOPED_TRACE(a.label->Name());
    // The offset carries over from one arrow to the next, so each round compares with its own
    // starting values.
    const double x0 = Engine().X, y0 = Engine().Y;
    const double archerX = Unit(0)->X, archerY = Unit(0)->Y;
    const double worldX = Unit(0)->WorldX();
    const int32_t px = a.label->Left() + 3, py = a.label->Top() + 3;
    hb->InjectMouseDown(a.button, px, py);
    // The press is dispatched before the clock moves, so the scroll is already on for the first of
    // the ten ticks.
    Events();
    Tick(10);
    EXPECT_EQ(Engine().X, x0 + a.dx);
    EXPECT_EQ(Engine().Y, y0 + a.dy);
    EXPECT_EQ(Unit(0)->X, archerX) << "the sprites' own places do not change";
    EXPECT_EQ(Unit(0)->Y, archerY);
    EXPECT_EQ(Unit(0)->WorldX(), worldX + a.dx);
    hb->InjectMouseUp(a.button, px, py);
    Events();
    EXPECT_EQ(ScrollDX, 0);
    EXPECT_EQ(ScrollDY, 0);
    Tick();
    EXPECT_EQ(Engine().X, x0 + a.dx) << "releasing stops the scroll at once";
  }
}

}  // namespace
}  // namespace vd::test
