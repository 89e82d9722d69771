/*
 * Checks how a raw joystick reading becomes a scaled axis value and a set of input states. The
 * fixture tests write axes or buttons into the headless backend's joystick, run Update, then
 * compare the states or the axis values; one test calls JoystickAxisValue directly with its own
 * travel, dead zone and range. The backend keeps what was written between polls, so an axis must
 * be recentred before another is checked by itself.
 */
#include <climits>

#include "InputFixture.h"

namespace vd {
namespace {

class JoystickTest : public InputFixture {
 protected:
  void SetUp() override {
    // Must run first: it creates `input` and sets the joystick count to 0, which would undo the
    // count set below.
    InputFixture::SetUp();
    // Keys feed the same States, so a held key could otherwise mix with the joystick states
    // compared here.
    input->Keyboard()->Enabled = false;
    hb->SetJoystickCount(1);
  }
  // Joystick 0 with a travel of 0..200 on X and Y: half is 100, the default dead zone
  // (50 percent of it) is 50.
  TJoystickRaw& Small() {
    // A reference to the backend's own record: what a test writes through it is seen by the next
    // Update.
    TJoystickRaw& j = hb->Joystick(0);
    for (int a = 0; a < 2; ++a) {
      j.AxisMin[a] = 0;
      j.AxisMax[a] = 200;
      j.Axis[a] = 100;
    }
    return j;
  }
};

TEST_F(JoystickTest, DeadZoneBoundaryOnBothSides) {
  struct TCase {
    int32_t P;
    // For 151: 51 from the centre is 1 past the dead zone, and the 50 steps left carry the range
    // of 1000, so 1 * 1000 / 50 = 20.
    int32_t Value;
    TDXInputStates X, Y;
  };
  // Exactly half the travel from the centre reads 0; one step beyond is past the dead zone.
  const TCase cases[] = {
      {100, 0, {}, {}},
      {150, 0, {}, {}},
      {151, 20, {StateRight}, {StateDown}},
      {50, 0, {}, {}},
      {49, -20, {StateLeft}, {StateUp}},
      {200, 1000, {StateRight}, {StateDown}},
      {0, -1000, {StateLeft}, {StateUp}},
  };
  for (const TCase& c : cases) {
    TJoystickRaw& j = Small();
    j.Axis[0] = c.P;
    EXPECT_EQ(Poll(), c.X) << "x " << c.P;
    EXPECT_EQ(input->Joystick()->X(), c.Value) << "x " << c.P;
    // Calling Small() again recentres X, so the states below come from Y alone.
    Small().Axis[1] = c.P;
    EXPECT_EQ(Poll(), c.Y) << "y " << c.P;
    EXPECT_EQ(input->Joystick()->Y(), c.Value) << "y " << c.P;
  }
}

TEST_F(JoystickTest, FullSdlTravel) {
  // -32768..32767: half 32767, centre -1, dead zone 16383, scale 1000 / 16384.
  struct TCase {
    int32_t P;
    int32_t X;
  };
  // 16391 is 16392 from the centre, 9 past the dead zone: 9 * 1000 / 16384 = 0.55 rounds to 1,
  // while 16390 gives 0.49 and rounds to 0.
  const TCase cases[] = {{0, 0},          {-1, 0},         {16382, 0},
                         {16390, 0},      {16391, 1},      {-16392, 0},
                         {-16393, -1},    {32767, 1000},   {-32768, -1000}};
  for (const TCase& c : cases) {
    hb->Joystick(0).Axis[0] = c.P;
    input->Update();
    EXPECT_EQ(input->Joystick()->X(), c.X) << c.P;
  }
}

TEST(JoystickAxisValueTest, Formula) {
  struct TCase {
    int64_t P, Min, Max;
    int32_t DeadZone, Range, Value;
  };
  // For 0..3 half is 1 and the centre 1, so position 3 is 2 away and must be held to 1, or it
  // would read 2000. Across the full 32-bit travel, -1 * INT32_MIN is one more than INT32_MAX, so
  // the result is held there.
  const TCase cases[] = {
      {150, 0, 200, 0, 1, 1},      // 50 / 100 = 0.5: halves round away from zero
      {50, 0, 200, 0, 1, -1},
      {149, 0, 200, 0, 1, 0},
      {175, 0, 200, 50, 1000, 500},
      {25, 0, 200, 50, 1000, -500},
      {199, 0, 200, 100, 1000, 0},  // the whole travel is dead
      {170, 100, 300, 0, 100, -30},  // measured from the middle of min..max
      {5000, 0, 200, 50, 1000, 1000},  // outside the travel: as at its end
      {-5000, 0, 200, 50, 1000, -1000},
      {3, 0, 3, 50, 1000, 1000},  // an odd span never passes the range
      {5, 5, 5, 0, 1000, 0},      // no travel
      {10, 20, 0, 0, 1000, 0},    // min above max
      {175, 0, 200, 50, -1000, -500},  // a negative range turns the axis round
      {INT32_MAX, INT32_MIN, INT32_MAX, 0, INT32_MAX, INT32_MAX},  // no overflow
      {INT32_MIN, INT32_MIN, INT32_MAX, 0, INT32_MIN, INT32_MAX},
      {INT32_MIN, INT32_MIN, INT32_MAX, 0, INT32_MAX, -INT32_MAX},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(JoystickAxisValue(c.P, c.Min, c.Max, c.DeadZone, c.Range), c.Value)
        << c.P << " in " << c.Min << ".." << c.Max << " dz " << c.DeadZone << " range "
        << c.Range;
}

TEST_F(JoystickTest, DeadZonesAndRangesPerAxis) {
  TJoystick& js = *input->Joystick();
  // Pairs of the percentage set and the one read back, which is clamped to 0..100.
  const int32_t set[][2] = {{-5, 0}, {0, 0}, {30, 30}, {100, 100}, {150, 100}, {INT_MIN, 0}};
  for (const auto& c : set) {
    js.SetDeadZoneX(c[0]);
    js.SetDeadZoneY(c[0]);
    js.SetDeadZoneZ(c[0]);
    EXPECT_EQ(js.DeadZoneX(), c[1]);
    EXPECT_EQ(js.DeadZoneY(), c[1]);
    EXPECT_EQ(js.DeadZoneZ(), c[1]);
  }
  // Each axis uses its own dead zone and range; Z gives no state.
  TJoystickRaw& j = Small();
  j.AxisMin[2] = 0;
  j.AxisMax[2] = 200;
  // 30 above the centre on all three axes, so the differing results come from the settings alone.
  j.Axis[0] = j.Axis[1] = j.Axis[2] = 130;
  js.SetDeadZoneX(20);
  js.SetDeadZoneY(40);
  js.SetDeadZoneZ(0);
  js.RangeX = 80;
  js.RangeY = 60;
  js.RangeZ = 10;
  EXPECT_EQ(Poll(), (TDXInputStates{StateRight}));
  EXPECT_EQ(js.X(), 10);  // (30 - 20) * 80 / 80
  EXPECT_EQ(js.Y(), 0);   // inside 40
  EXPECT_EQ(js.Z(), 3);   // 30 * 10 / 100
}

TEST_F(JoystickTest, ButtonsOneTo32AreBits4To35) {
  struct TCase {
    uint32_t Buttons;
    uint64_t States;
  };
  // Button n is bit n - 1 of the raw mask and bit n + 3 of the states: 0x100 is button 9, state
  // bit 12.
  const TCase cases[] = {
      {1u, 1ull << 4},
      {1u << 31, 1ull << 35},
      {0xFFFFFFFFu, 0xFFFFFFFFull << 4},
      {0x100u, 1ull << StateButton9},
  };
  for (const TCase& c : cases) {
    hb->Joystick(0).Buttons = c.Buttons;
    EXPECT_EQ(Poll().Bits(), c.States) << std::hex << c.Buttons;
  }
  hb->Joystick(0).Buttons = 1;
  EXPECT_TRUE(Poll().Contains(StateButton1));
  hb->Joystick(0).Buttons = 1u << 31;
  EXPECT_TRUE(Poll().Contains(StateButton32));
}

TEST_F(JoystickTest, IdChoosesTheJoystickNegativeIsNone) {
  hb->SetJoystickCount(2);
  hb->Joystick(0).Buttons = 1;
  hb->Joystick(1).Buttons = 2;
  TJoystick& js = *input->Joystick();
  struct TCase {
    int32_t Id;
    TDXInputStates States;
  };
  // Two joysticks are attached, so ID 2 is the first one past the end; it gives no states and does
  // not throw.
  const TCase cases[] = {{0, {StateButton1}}, {1, {StateButton2}}, {2, {}},
                         {-1, {}},            {INT32_MIN, {}},     {INT32_MAX, {}}};
  for (const TCase& c : cases) {
    js.ID = c.Id;
    EXPECT_NO_THROW(input->Update());
    EXPECT_EQ(input->States, c.States) << c.Id;
    EXPECT_EQ(js.DeviceStates(), c.States) << c.Id;
  }
}

TEST_F(JoystickTest, RemovedWhileRunningThenAttachedAgain) {
  hb->Joystick(0).Buttons = 4;
  hb->Joystick(0).Axis[0] = -32768;
  EXPECT_EQ(Poll(), (TDXInputStates{StateLeft, StateButton3}));

  hb->SetJoystickCount(0);
  EXPECT_NO_THROW(input->Update());
  EXPECT_TRUE(input->States.Empty());
  EXPECT_EQ(input->Joystick()->X(), 0);

  // Only StateDown is expected below, so the button and the X position held before the removal
  // must not come back.
  hb->SetJoystickCount(1);
  hb->Joystick(0).Axis[1] = 32767;
  EXPECT_EQ(Poll(), (TDXInputStates{StateDown}));
}

TEST_F(JoystickTest, DisabledOrUnfocusedGivesNothing) {
  hb->Joystick(0).Buttons = 1;
  input->Joystick()->Enabled = false;
  EXPECT_TRUE(Poll().Empty());
  // Enabled again before the focus is taken away, so that each condition is tested alone.
  input->Joystick()->Enabled = true;
  hb->SetActive(false);
  EXPECT_TRUE(Poll().Empty());
  hb->SetActive(true);
  EXPECT_EQ(Poll(), TDXInputStates{StateButton1});
}

}  // namespace
}  // namespace vd
