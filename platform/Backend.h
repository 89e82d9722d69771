// Backend: what the platform layer needs of the machine, behind one interface chosen at
// start. Two implementations: "sdl" (a real window, audio device and joysticks) and
// "headless" (no window: the caller drives the clock, the events, the keys, the joystick
// and the focus, and reads the composed picture back).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Types.h"

namespace vd {

class TDirectDrawSurface;

// The raw state of one joystick as the device reports it.
struct TJoystickRaw {
  int32_t Axis[3] = {0, 0, 0};  // X, Y, Z raw positions
  int32_t AxisMin[3] = {-32768, -32768, -32768};
  int32_t AxisMax[3] = {32767, 32767, 32767};
  uint32_t Buttons = 0;  // bit i: button i + 1 pressed
};

// One event of the main window, in window pixels.
struct TWindowEvent {
  enum class TKind {
    None,
    MouseDown,
    MouseMove,
    MouseUp,
    KeyDown,
    KeyUp,
    FocusGained,
    FocusLost,
    Expose,
    Quit
  };
  TKind Kind = TKind::None;
  int32_t Button = 0;    // mouse: 0 left, 1 right, 2 middle
  uint32_t Shift = 0;    // bits: 0 Shift, 1 Alt, 2 Ctrl, 3 left, 4 right, 5 middle button
  int32_t X = 0, Y = 0;  // mouse position in window pixels
  uint16_t Key = 0;      // key: the Windows virtual-key code (VK_SHIFT, not VK_LSHIFT)
};

// How the main window is to be opened.
struct TWindowSettings {
  int32_t Width = 800, Height = 600;  // the window's pixels (the picture presented)
  bool FullScreen = false;            // take the screen, the picture scaled to fit it
  bool WaitVBlank = false;            // present after the vertical blank
  std::string Caption;                // Windows-1252
};

inline constexpr uint32_t kWaitForever = UINT32_MAX;

class TBackend {
 public:
  virtual ~TBackend() = default;

  // --- The main window. The defaults are those of a machine with no window system.

  // Opens (or reopens with new settings) the one main window; false when it cannot be had.
  virtual bool OpenWindow(const TWindowSettings&) { return false; }
  virtual void CloseWindow() {}
  virtual void SetWindowCaption(const std::string&) {}
  // Takes the next waiting event; false when none waits.
  virtual bool PollEvent(TWindowEvent&) { return false; }
  // Waits until an event waits (true) or until Ticks() has advanced by `timeoutMs`
  // (false); kWaitForever waits for an event only.
  virtual bool WaitEvent(uint32_t) { return false; }
  // Shows `picture` (the window's size, RGB565) of which `changed` is new since the last
  // presentation.
  virtual void Present(const TDirectDrawSurface&, const TRect&) {}
  // Shows the part `sourceRect` of `source` (RGB565) at `dest` in the window, the rest of
  // the window as last presented: the display's flip, without a copy into the picture.
  virtual void PresentSurface(const TDirectDrawSurface&, const TRect&, TPoint) {}
  // The error box: blocks until it is dismissed where a person can see it.
  virtual void ShowErrorBox(const std::string& caption, const std::string& text);
  // Shows or hides the system's mouse pointer over the window.
  virtual void SetCursorVisible(bool) {}

  // --- The devices.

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

// The headless backend: everything is set by the caller. Its window is a picture that the
// caller reads back; its events are those the caller injects; its clock moves only when
// the caller (or a wait for the next due time) advances it.
class THeadlessBackend : public TBackend {
 public:
  THeadlessBackend();
  ~THeadlessBackend() override;

  bool OpenWindow(const TWindowSettings& settings) override;
  void CloseWindow() override;
  void SetWindowCaption(const std::string& caption) override { settings_.Caption = caption; }
  bool PollEvent(TWindowEvent& ev) override;
  // With events waiting: true. Otherwise the clock advances by `timeoutMs` and the answer
  // is false; waiting forever with nothing queued queues a Quit (nothing could ever come).
  bool WaitEvent(uint32_t timeoutMs) override;
  void Present(const TDirectDrawSurface& picture, const TRect& changed) override;
  void PresentSurface(const TDirectDrawSurface& source, const TRect& sourceRect,
                      TPoint dest) override;
  // Records the box, writes "caption: text" to stderr and returns at once.
  void ShowErrorBox(const std::string& caption, const std::string& text) override;
  void SetCursorVisible(bool visible) override { cursorVisible_ = visible; }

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

  // Events as the window system would give them. Mouse positions are window pixels;
  // shift is the TShiftState bits. Key events also hold or release the key for
  // ReadKeyboard; focus events also set ApplicationActive.
  void InjectMouseDown(int32_t button, int32_t x, int32_t y, uint32_t shift = 0);
  void InjectMouseMove(int32_t x, int32_t y, uint32_t shift = 0);
  void InjectMouseUp(int32_t button, int32_t x, int32_t y, uint32_t shift = 0);
  void InjectKeyDown(uint16_t vk, uint32_t shift = 0);
  void InjectKeyUp(uint16_t vk, uint32_t shift = 0);
  void InjectFocus(bool gained);
  void InjectQuit();
  void InjectEvent(const TWindowEvent& ev) { events_.push_back(ev); }
  size_t PendingEvents() const { return events_.size() - nextEvent_; }

  // Makes the next OpenWindow calls fail (a mode that cannot be had).
  void SetWindowFails(bool fails) { windowFails_ = fails; }
  bool WindowOpen() const { return windowOpen_; }
  const TWindowSettings& WindowSettings() const { return settings_; }
  bool CursorVisible() const { return cursorVisible_; }
  // The picture as last presented (the window's size, RGB565; empty without a window).
  const TDirectDrawSurface& Screen() const { return *screen_; }
  int32_t PresentCount() const { return presentCount_; }

  struct TErrorBox {
    std::string Caption, Text;
  };
  const std::vector<TErrorBox>& ErrorBoxes() const { return errorBoxes_; }
  void ClearErrorBoxes() { errorBoxes_.clear(); }

 private:
  uint32_t ticks_ = 0;
  uint8_t keys_[256] = {};
  bool keyboardFails_ = false;
  bool active_ = true;
  std::vector<TJoystickRaw> joysticks_;
  std::vector<TWindowEvent> events_;
  size_t nextEvent_ = 0;
  bool windowFails_ = false;
  bool windowOpen_ = false;
  bool cursorVisible_ = true;
  TWindowSettings settings_;
  std::unique_ptr<TDirectDrawSurface> screen_;
  int32_t presentCount_ = 0;
  std::vector<TErrorBox> errorBoxes_;
};

// The headless backend in use, or nullptr when another one is selected.
THeadlessBackend* HeadlessBackend();

}  // namespace vd
