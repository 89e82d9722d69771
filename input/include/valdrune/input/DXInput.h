// DXInput: the input component. It turns the keyboard and one joystick into a set of 36
// on/off states (four directions and 32 buttons) once per Update, reading the devices
// through the platform backend (valdrune/backend/Backend.h).
//
// - TDXInput: the component, with its devices in poll order (joystick, keyboard, mouse),
//   the merged States and the union of the previous poll, PolledStates.
// - TKeyboard: states from keys by a table of three virtual-key codes per state.
// - TJoystick: states from the X and Y axes (scaled, with a dead zone) and 32 buttons.
// - TMouse: kept for the stored settings; it gives no states.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "valdrune/core/Types.h"
#include "valdrune/object/Classes.h"

namespace vd {

// The states, in set order: the state's value is its bit number in a TDXInputStates.
enum TDXInputState : uint8_t {
  StateUp, StateDown, StateLeft, StateRight,
  StateButton1, StateButton2, StateButton3, StateButton4,
  StateButton5, StateButton6, StateButton7, StateButton8,
  StateButton9, StateButton10, StateButton11, StateButton12,
  StateButton13, StateButton14, StateButton15, StateButton16,
  StateButton17, StateButton18, StateButton19, StateButton20,
  StateButton21, StateButton22, StateButton23, StateButton24,
  StateButton25, StateButton26, StateButton27, StateButton28,
  StateButton29, StateButton30, StateButton31, StateButton32,
};
inline constexpr int DXInputStateCount = 36;  // StateUp .. StateButton32
using TDXInputStates = TSet<TDXInputState>;

class TDXInput;

// What every device has: whether it is opened (Enabled), whether its states feed the
// component's States (BindInputStates), the force-feedback switch, and the states of its
// last poll. A device belongs to its TDXInput.
class TCustomInput : public TPersistent {
 public:
  VD_CLASS(TCustomInput)

  // A device of `dxInput` (which makes and owns it), enabled and bound, with no states.
  explicit TCustomInput(TDXInput& dxInput) : dxInput_(&dxInput) {}
  TCustomInput(const TCustomInput&) = delete;
  TCustomInput& operator=(const TCustomInput&) = delete;

  // Enabled: a disabled device gives no states. BindInputStates: the device's states feed
  // the component's States (PolledStates too); unbound, it is still polled.
  bool Enabled = true;
  bool BindInputStates = true;
  // Stored only: force-feedback effects are not played.
  bool ForceFeedback = false;

  // The states found by the last poll.
  TDXInputStates DeviceStates() const { return states_; }
  // The component the device belongs to.
  TDXInput& DXInput() const { return *dxInput_; }
  TPersistent* GetOwner() const override;

  // Reads the device and sets DeviceStates; a device that cannot be read gives none.
  virtual void Update() = 0;

  // Accepts a stored "Effects" block (force-feedback effects) and ignores it; writes none.
  void DefineProperties(TFiler& filer) override;

 protected:
  // True when the device may give states now: it is enabled and, with ActiveOnly, the main
  // window has the focus.
  bool CanPoll() const;
  TDXInputStates states_;

 private:
  TDXInput* dxInput_;  // not owned
};

// Three virtual-key codes per state; 0 (or any code outside 1..255) is no key.
using TKeyAssign = std::array<int32_t, 3>;
using TKeyAssignList = std::array<TKeyAssign, DXInputStateCount>;

// The default table: K / Up / keypad 8 for up, J / Down / keypad 2 for down, H / Left /
// keypad 4 for left, L / Right / keypad 6 for right, Z / Space for button 1, X / Enter for
// button 2, F2 for button 9.
const TKeyAssignList& DefaultKeyAssigns();

// Size in bytes of the stored table: 36 rows of three 32-bit little-endian codes.
inline constexpr int KeyAssignsStoredSize = DXInputStateCount * 3 * 4;

// The keyboard device: each of the 36 states is on while one of its three assigned
// virtual keys (Assigns) is down, read through the backend at each poll.
class TKeyboard : public TCustomInput {
 public:
  VD_CLASS(TKeyboard)

  // A keyboard device of `dxInput` with the default table.
  explicit TKeyboard(TDXInput& dxInput);

  // The keys of each state, in set order; starts as DefaultKeyAssigns().
  TKeyAssignList Assigns;

  // A state is on when one of its keys (codes 1..255) is down in the backend's key state.
  // A failed read gives no key down; so does a device that cannot poll (disabled, or the
  // focus elsewhere with ActiveOnly).
  void Update() override;

  // Stores the table as the binary property "Assigns" (KeyAssignsStoredSize bytes) and
  // reads it back from "Assigns" or from the older misspelt "Aissgns", which is never
  // written. A short block sets only the codes it holds in full; bytes beyond the table
  // are ignored.
  void DefineProperties(TFiler& filer) override;

  // The stored table: 36 rows of three 32-bit little-endian codes. ReadAssigns reads up to
  // KeyAssignsStoredSize bytes and sets the codes held in full, row by row; WriteAssigns
  // writes the whole table (EWriteError "Stream write error" when the stream refuses).
  void ReadAssigns(TStream& stream);
  void WriteAssigns(TStream& stream) const;
};

// The value of a joystick axis: the raw position p within min..max (p clamped to that
// span), measured from the middle, with a dead zone of deadZone percent (0..100) of the
// half travel reading 0, and the rest scaled to -|range|..+|range| with rounding to the
// nearest (halves away from zero); a negative range inverts the axis, and deadZone is
// clamped to 0..100. Answers 0 when max <= min or deadZone is 100.
int32_t JoystickAxisValue(int64_t p, int64_t min, int64_t max, int32_t deadZone, int32_t range);

// The joystick device: the four direction states from the X and Y axes (JoystickAxisValue
// with the dead zones and ranges below) and the button states from its first 32 buttons.
class TJoystick : public TCustomInput {
 public:
  VD_CLASS(TJoystick)

  // A joystick device of `dxInput` reading joystick 0, dead zones 50, ranges 1000.
  explicit TJoystick(TDXInput& dxInput) : TCustomInput(dxInput) {}

  // The joystick's number in the backend's order (0 the first attached); negative: none.
  int32_t ID = 0;
  // Stored only: the stick's self-centring is the device's own.
  bool AutoCenter = true;
  // Axis scale: each axis reads -Range..+Range (a negative Range inverts it); Z gives no
  // states.
  int32_t RangeX = 1000, RangeY = 1000, RangeZ = 1000;

  // Dead zones in percent of the travel from the centre to either end; set values are
  // clamped to 0..100.
  int32_t DeadZoneX() const { return deadZone_[0]; }
  int32_t DeadZoneY() const { return deadZone_[1]; }
  int32_t DeadZoneZ() const { return deadZone_[2]; }
  void SetDeadZoneX(int32_t v) { deadZone_[0] = Clamp(v); }
  void SetDeadZoneY(int32_t v) { deadZone_[1] = Clamp(v); }
  void SetDeadZoneZ(int32_t v) { deadZone_[2] = Clamp(v); }

  // The axes of the last poll, -Range..+Range (0 when the joystick could not be read or
  // polled).
  int32_t X() const { return axis_[0]; }
  int32_t Y() const { return axis_[1]; }
  int32_t Z() const { return axis_[2]; }

  // Reads joystick ID: buttons 1..32 give StateButton1..32; X < 0 left, X > 0 right,
  // Y < 0 up, Y > 0 down. A joystick that is missing (never attached or removed) gives no
  // states; one attached later is read as soon as it has number ID. A negative ID, or a
  // device that cannot poll, gives none.
  void Update() override;

 private:
  static int32_t Clamp(int32_t v) { return v < 0 ? 0 : (v > 100 ? 100 : v); }
  int32_t deadZone_[3] = {50, 50, 50};
  int32_t axis_[3] = {0, 0, 0};
};

// The mouse device: disabled by default; it gives no states.
class TMouse : public TCustomInput {
 public:
  VD_CLASS(TMouse)

  // Disabled, belonging to `dxInput`.
  explicit TMouse(TDXInput& dxInput);
  // Gives no states.
  void Update() override;
};

// The input component. It must be owned (directly or further up) by a form.
class TDXInput : public TComponent {
 public:
  VD_CLASS(TDXInput)

  // Makes the joystick, keyboard and mouse devices. Raises EDXInputError "Form not found"
  // when no form is in the owner chain (nullptr included).
  explicit TDXInput(TComponent* owner);
  // Frees the devices.
  ~TDXInput() override;

  // With ActiveOnly every device gives no states while the main window lacks the focus.
  bool ActiveOnly = true;
  // Stored only: the devices are always read through the backend, the platform's one
  // device layer.
  bool UseDirectInput = true;

  // The devices (owned, never null), in poll order.
  TJoystick* Joystick() const { return joystick_.get(); }
  TKeyboard* Keyboard() const { return keyboard_.get(); }
  TMouse* Mouse() const { return mouse_.get(); }

  // Polls every device and recomputes States: a state turns on where the union U of the
  // bound devices' states gained it since the previous Update, and off where U lost it;
  // then PolledStates := U.
  void Update();

  // The set the game reads after Update. The game may set or clear states by hand; such a
  // state keeps that until its devices change.
  TDXInputStates States;
  // The union of the bound devices' states at the previous Update.
  TDXInputStates PolledStates() const { return polled_; }

  // Once the stored settings are read the devices are polled once.
  void Loaded() override;

 private:
  std::unique_ptr<TJoystick> joystick_;
  std::unique_ptr<TKeyboard> keyboard_;
  std::unique_ptr<TMouse> mouse_;
  TDXInputStates polled_;
};

}  // namespace vd
