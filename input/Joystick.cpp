/*
 * Turns the raw position and buttons of one joystick into scaled axis values and on/off states.
 * Update clears the last result, reads the backend, passes each axis through JoystickAxisValue and
 * derives the directions from the signs of the scaled X and Y.
 */
#include "valdrune/input/DXInput.h"

#include <cstdint>

#include "valdrune/backend/Backend.h"

namespace vd {

const TClassInfo& TJoystick::StaticClass() {
  static const TClassInfo info =
      TClassBuilder<TJoystick>("TJoystick", &TCustomInput::StaticClass())
          .Bool("AutoCenter", &TJoystick::AutoCenter).Default(1)
          .Int("DeadZoneX", &TJoystick::DeadZoneX, &TJoystick::SetDeadZoneX).Default(50)
          .Int("DeadZoneY", &TJoystick::DeadZoneY, &TJoystick::SetDeadZoneY).Default(50)
          .Int("DeadZoneZ", &TJoystick::DeadZoneZ, &TJoystick::SetDeadZoneZ).Default(50)
          .Int("ID", &TJoystick::ID).Default(0)
          .Int("RangeX", &TJoystick::RangeX).Default(1000)
          .Int("RangeY", &TJoystick::RangeY).Default(1000)
          .Int("RangeZ", &TJoystick::RangeZ).Default(1000)
          .Build();
  return info;
}

int32_t JoystickAxisValue(int64_t p, int64_t min, int64_t max, int32_t deadZone, int32_t range) {
  if (max <= min) return 0;
  if (p < min) p = min;
  if (p > max) p = max;
  if (deadZone < 0) deadZone = 0;
  if (deadZone > 100) deadZone = 100;
  // Inputs are 32-bit, so every product below fits in 64 bits: |d| <= half + 1 <= 2^31
  // and |range| <= 2^31.
  const int64_t half = (max - min) / 2;
  // The middle is min + half: for -32768..32767 half is 32767, so p = -1 gives d = 0 and p = 32767
  // gives 32768.
  const int64_t d = p - min - half;
  const int64_t dz = half * deadZone / 100;
  // The first test catches a 100 percent dead zone and a span of 1, where den below would be zero.
  if (half == dz || (d < 0 ? -d : d) <= dz) return 0;
  // -INT32_MIN does not fit: that range ends at INT32_MAX on both sides.
  const int64_t limit = range < 0 ? (range == INT32_MIN ? INT32_MAX : -int64_t{range}) : range;
  // Travel counts from the edge of the dead zone, so the value grows from 0 there without a jump.
  // With -32768..32767, zone 50 and range 1000, p = 24575 gives (24576 - 16383) * 1000 / 16384,
  // which rounds to 500. A negative range reverses the sign.
  const int64_t num = (d > 0 ? d - dz : d + dz) * range;
  const int64_t den = half - dz;
  const int64_t mag = ((num < 0 ? -num : num) + den / 2) / den;
  // An odd span puts max one step past the half travel; the result stays within the range.
  const int64_t v = mag > limit ? limit : mag;
  return static_cast<int32_t>(num < 0 ? -v : v);
}

void TJoystick::Update() {
  // Cleared before the early returns, so a failed or forbidden read leaves no old states or axis
  // values.
  states_ = {};
  axis_[0] = axis_[1] = axis_[2] = 0;
  if (ID < 0 || !CanPoll()) return;
  TJoystickRaw raw;
  if (!Backend().ReadJoystick(ID, raw)) return;

  const int32_t ranges[3] = {RangeX, RangeY, RangeZ};
  for (int i = 0; i < 3; ++i)
    axis_[i] = JoystickAxisValue(raw.Axis[i], raw.AxisMin[i], raw.AxisMax[i], deadZone_[i],
                                 ranges[i]);

  // Widened to 64 bits before the shift: button 1 lands on bit 4 and button 32 on bit 35.
  states_ = TDXInputStates::FromBits(static_cast<uint64_t>(raw.Buttons) << StateButton1);
  // Directions follow the scaled value, so a negative range swaps them and a deflection that
  // rounds to 0 gives none.
  if (axis_[0] < 0) states_.Include(StateLeft);
  if (axis_[0] > 0) states_.Include(StateRight);
  if (axis_[1] < 0) states_.Include(StateUp);
  if (axis_[1] > 0) states_.Include(StateDown);
}

}  // namespace vd
