/*
 * Checks TSdlJoysticks against SDL's virtual joysticks. A test attaches a device, sets its axes
 * and buttons through the SDL handle and then reads it back through TSdlJoysticks by its number.
 * Those numbers are positions in SDL's current list of devices, so they shift when a device goes,
 * and a good part of the checks is about following such changes.
 */
#include "valdrune/backend_sdl/JoystickSdl.h"

#include <SDL.h>
#include <gtest/gtest.h>

namespace vd {
namespace {

// SDL's virtual joysticks stand in for hardware: they attach, move and detach on demand.
class JoystickSdlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(joysticks.Available()) << SDL_GetError();
    // A real device would take a number of its own, and the tests count on the first virtual one
    // being number 0.
    if (joysticks.Count() != 0) GTEST_SKIP() << "a real joystick is attached";
  }
  void TearDown() override {
    for (SDL_Joystick* h : handles) SDL_JoystickClose(h);
    while (SDL_NumJoysticks() > 0) SDL_JoystickDetachVirtual(0);
  }
  // Attaches a virtual joystick and answers a handle for driving it.
  SDL_Joystick* Attach(int axes, int buttons) {
    // The index is valid only until the list of devices changes, so the tests hold on to the
    // opened handle instead.
    const int index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, axes, buttons, 0);
    EXPECT_GE(index, 0) << SDL_GetError();
    SDL_Joystick* h = SDL_JoystickOpen(index);
    EXPECT_NE(h, nullptr) << SDL_GetError();
    handles.push_back(h);
    return h;
  }
  // SDL detaches by index, which may have shifted since the device was attached, so the current
  // index is looked up through the instance ID, which stays with the device.
  void Detach(SDL_Joystick* h) {
    int index = -1;
    for (int i = 0; i < SDL_NumJoysticks(); ++i)
      if (SDL_JoystickGetDeviceInstanceID(i) == SDL_JoystickInstanceID(h)) index = i;
    ASSERT_GE(index, 0);
    ASSERT_EQ(SDL_JoystickDetachVirtual(index), 0) << SDL_GetError();
  }

  TSdlJoysticks joysticks;
  std::vector<SDL_Joystick*> handles;
};

TEST_F(JoystickSdlTest, ReadsAxesAndTheFirst32Buttons) {
  SDL_Joystick* h = Attach(3, 40);
  SDL_JoystickSetVirtualAxis(h, 0, -32768);
  SDL_JoystickSetVirtualAxis(h, 1, 32767);
  SDL_JoystickSetVirtualAxis(h, 2, 1234);
  SDL_JoystickSetVirtualButton(h, 0, 1);
  SDL_JoystickSetVirtualButton(h, 31, 1);
  SDL_JoystickSetVirtualButton(h, 35, 1);  // beyond 32: not reported

  TJoystickRaw raw;
  // SDL applies virtual values at its next joystick update. The test never asks for one, so Read
  // has to bring the state up to date itself.
  ASSERT_TRUE(joysticks.Read(0, raw));
  EXPECT_EQ(raw.Axis[0], -32768);
  EXPECT_EQ(raw.Axis[1], 32767);
  EXPECT_EQ(raw.Axis[2], 1234);
  EXPECT_EQ(raw.AxisMin[0], -32768);
  EXPECT_EQ(raw.AxisMax[0], 32767);
  // Button n is bit n: buttons 0 and 31 give 0x00000001 and 0x80000000.
  EXPECT_EQ(raw.Buttons, 0x80000001u);
  EXPECT_FALSE(joysticks.Read(1, raw));
  EXPECT_FALSE(joysticks.Read(-1, raw));
}

TEST_F(JoystickSdlTest, MissingAxesReadCentred) {
  SDL_Joystick* h = Attach(1, 2);
  SDL_JoystickSetVirtualAxis(h, 0, 500);
  TJoystickRaw raw;
  // Leftover values show that Read overwrites the axes a device lacks instead of leaving them
  // alone.
  raw.Axis[1] = raw.Axis[2] = 77;
  ASSERT_TRUE(joysticks.Read(0, raw));
  EXPECT_EQ(raw.Axis[0], 500);
  EXPECT_EQ(raw.Axis[1], 0);
  EXPECT_EQ(raw.Axis[2], 0);
}

TEST_F(JoystickSdlTest, RemovedThenAttachedAgain) {
  SDL_Joystick* first = Attach(2, 4);
  SDL_JoystickSetVirtualButton(first, 1, 1);
  TJoystickRaw raw;
  ASSERT_TRUE(joysticks.Read(0, raw));
  // Button 1 alone is bit 1, hence 2. Each device in this test presses a different button, so the
  // value tells which one was read.
  EXPECT_EQ(raw.Buttons, 2u);

  Detach(first);
  EXPECT_EQ(joysticks.Count(), 0);
  EXPECT_FALSE(joysticks.Read(0, raw));

  SDL_Joystick* second = Attach(2, 4);
  SDL_JoystickSetVirtualButton(second, 2, 1);
  ASSERT_TRUE(joysticks.Read(0, raw));
  EXPECT_EQ(raw.Buttons, 4u);

  // Swapped while nobody read: the new device is opened, not the old handle kept.
  Detach(second);
  SDL_Joystick* third = Attach(2, 4);
  SDL_JoystickSetVirtualButton(third, 0, 1);
  ASSERT_TRUE(joysticks.Read(0, raw));
  EXPECT_EQ(raw.Buttons, 1u);
}

TEST_F(JoystickSdlTest, IndicesFollowTheEnumerationOrderAfterARemoval) {
  SDL_Joystick* a = Attach(2, 4);
  SDL_Joystick* b = Attach(2, 4);
  SDL_JoystickSetVirtualButton(a, 0, 1);
  SDL_JoystickSetVirtualButton(b, 3, 1);
  TJoystickRaw raw;
  ASSERT_TRUE(joysticks.Read(1, raw));
  EXPECT_EQ(raw.Buttons, 8u);

  Detach(a);  // b becomes joystick 0, a new one takes number 1
  SDL_Joystick* c = Attach(2, 4);
  SDL_JoystickSetVirtualButton(c, 2, 1);
  // Number 1 was `b` (button 3, value 8) and is now `c` (button 2, value 4), so a handle
  // remembered for a number would answer for the wrong device.
  ASSERT_TRUE(joysticks.Read(1, raw));
  EXPECT_EQ(raw.Buttons, 4u);
  ASSERT_TRUE(joysticks.Read(0, raw));
  EXPECT_EQ(raw.Buttons, 8u);
}

}  // namespace
}  // namespace vd
