// Backend: what the platform layer needs of the machine, behind one interface chosen at
// start. Two implementations: "sdl" (a real window, audio device and joysticks) and
// "headless" (no window: the caller drives the clock, the events, the keys, the joystick
// and the focus, and reads the composed picture back).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace vd {

// The raw state of one joystick as the device reports it.
struct TJoystickRaw {
  int32_t Axis[3] = {0, 0, 0};  // X, Y, Z raw positions
  int32_t AxisMin[3] = {-32768, -32768, -32768};
  int32_t AxisMax[3] = {32767, 32767, 32767};
  uint32_t Buttons = 0;  // bit i: button i + 1 pressed
};

class TBackend {
 public:
  virtual ~TBackend() = default;

  // The millisecond clock of the frame timer.
  virtual uint32_t Ticks() = 0;

  // Keyboard state by Windows virtual-key code: state[vk] has bit 7 set while the key is
  // down. Answers false when the keyboard cannot be read this time.
  virtual bool ReadKeyboard(uint8_t state[256]) = 0;

  // True while the main window has the focus (the application is the active one).
  virtual bool ApplicationActive() = 0;

  // Joysticks in the backend's enumeration order (0 the first attached). ReadJoystick
  // answers false when there is no joystick of that number (never attached, or removed).
  virtual int JoystickCount() = 0;
  virtual bool ReadJoystick(int index, TJoystickRaw& state) = 0;
};

// The backend in use; headless until the program selects another.
TBackend& Backend();
void SetBackend(std::unique_ptr<TBackend> backend);

// The headless backend: everything is set by the caller.
class THeadlessBackend : public TBackend {
 public:
  uint32_t Ticks() override { return ticks_; }
  bool ReadKeyboard(uint8_t state[256]) override;
  bool ApplicationActive() override { return active_; }
  int JoystickCount() override { return static_cast<int>(joysticks_.size()); }
  bool ReadJoystick(int index, TJoystickRaw& state) override;

  void SetTicks(uint32_t ms) { ticks_ = ms; }
  void AdvanceTicks(uint32_t ms) { ticks_ += ms; }
  void SetKey(uint8_t vk, bool down) { keys_[vk] = down ? 0x80 : 0; }
  void ReleaseAllKeys();
  void SetKeyboardFails(bool fails) { keyboardFails_ = fails; }
  void SetActive(bool active) { active_ = active; }
  // Attaches joysticks 0..count-1 (all centred, no button) or removes them (count 0).
  void SetJoystickCount(int count);
  TJoystickRaw& Joystick(int index) { return joysticks_.at(static_cast<size_t>(index)); }

 private:
  uint32_t ticks_ = 0;
  uint8_t keys_[256] = {};
  bool keyboardFails_ = false;
  bool active_ = true;
  std::vector<TJoystickRaw> joysticks_;
};

// The headless backend in use, or nullptr when another one is selected.
THeadlessBackend* HeadlessBackend();

}  // namespace vd
