// Backend: what the platform layer needs of the machine, behind one interface chosen at
// start: the main window, the clock, the keyboard, the joysticks and the audio output. Two
// implementations: "sdl" (a real window, audio device and joysticks; the backend_sdl
// library) and "headless" (HeadlessBackend.h: no window, the caller drives the clock, the
// events, the keys, the joystick and the focus, reads the composed picture back and
// renders the sound on demand).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "valdrune/backend/AudioOutput.h"
#include "valdrune/core/Types.h"

namespace vd {

class TDirectDrawSurface;

// The raw state of one joystick as the device reports it.
struct TJoystickRaw {
  int32_t Axis[3] = {0, 0, 0};  // X, Y, Z raw positions (0 for an axis the device lacks)
  int32_t AxisMin[3] = {-32768, -32768, -32768};  // each axis's lowest raw position
  int32_t AxisMax[3] = {32767, 32767, 32767};     // each axis's highest raw position
  uint32_t Buttons = 0;  // bit i: button i + 1 pressed (the first 32 buttons)
};

// One event of the main window, in window pixels.
struct TWindowEvent {
  // What happened; which of the fields below it fills is noted beside them.
  enum class TKind {
    None,
    MouseDown,    // Button, Shift, X, Y
    MouseMove,    // Shift, X, Y
    MouseUp,      // Button, Shift, X, Y
    KeyDown,      // Key, Shift
    KeyUp,        // Key, Shift
    FocusGained,  // the window got the keyboard focus
    FocusLost,    // the window lost it
    Expose,       // the window's content was lost or resized: present it again
    Quit          // the user (or the system) asks the program to end
  };
  TKind Kind = TKind::None;  // None in a default event
  int32_t Button = 0;    // mouse: 0 left, 1 right, 2 middle
  uint32_t Shift = 0;    // bits: 0 Shift, 1 Alt, 2 Ctrl, 3 left, 4 right, 5 middle button
  int32_t X = 0, Y = 0;  // mouse position in window pixels
  uint16_t Key = 0;      // key: the Windows virtual-key code (VK_SHIFT, not VK_LSHIFT)
};

// How the main window is to be opened.
struct TWindowSettings {
  int32_t Width = 800, Height = 600;  // the window's pixels (the picture presented)
  bool FullScreen = false;            // take the screen, the picture scaled to fit it
  bool WholeNumberScale = false;      // scale the picture by whole-number factors only
  bool WaitVBlank = false;            // present after the vertical blank
  std::string Caption;                // Windows-1252
};

// The timeout for TBackend::WaitEvent that waits for an event however long it takes.
inline constexpr uint32_t kWaitForever = UINT32_MAX;

// The machine behind the platform layer (one in use at a time, see Backend()). Text is
// Windows-1252 throughout; pixels of the window are RGB565.
class TBackend {
 public:
  virtual ~TBackend() = default;

  // --- The main window.

  // Opens (or reopens with new settings) the one main window; false when it cannot be had
  // or the settings' width or height is 0 or less.
  virtual bool OpenWindow(const TWindowSettings& settings) = 0;
  // Closes the main window; nothing when none is open.
  virtual void CloseWindow() = 0;
  // Sets the open window's title (Windows-1252 text, shown as UTF-8); nothing without one.
  virtual void SetWindowCaption(const std::string& caption) = 0;
  // Takes the next waiting event; false when none waits.
  virtual bool PollEvent(TWindowEvent& ev) = 0;
  // Waits until an event waits (true) or until Ticks() has advanced by `timeoutMs`
  // (false); kWaitForever waits for an event only.
  virtual bool WaitEvent(uint32_t timeoutMs) = 0;
  // Shows `picture` (the window's size, RGB565) of which `changed` (clipped to it) is new
  // since the last presentation. Nothing without an open window.
  virtual void Present(const TDirectDrawSurface& picture, const TRect& changed) = 0;
  // Shows the part `sourceRect` of `source` (RGB565) at `dest` in the window (both clipped),
  // the rest of the window as last presented: the display's flip, without a copy into the
  // picture. Nothing without an open window.
  virtual void PresentSurface(const TDirectDrawSurface& source, const TRect& sourceRect,
                              TPoint dest) = 0;
  // Shows or hides the system's mouse pointer over the window.
  virtual void SetCursorVisible(bool visible) = 0;
  // The error box: blocks until it is dismissed where a person can see it. Optional: by
  // default it writes "caption: text" (as UTF-8) to stderr and returns.
  virtual void ShowErrorBox(const std::string& caption, const std::string& text);
  // Runs the message loop: `step` until it answers false, then `finish`. By default the
  // loop runs on the caller's stack and this returns when it has ended. A backend whose
  // host owns the event loop (a browser page) calls `step` from the host's callbacks
  // instead and returns at once.
  virtual void RunLoop(std::function<bool()> step, std::function<void()> finish) {
    while (step()) {
    }
    finish();
  }

  // --- The devices.

  // The millisecond clock of the frame timer; wraps after 2^32 ms.
  virtual uint32_t Ticks() = 0;

  // Fills the 256 bytes of `state` by Windows virtual-key code: state[vk] has bit 7 set while
  // the key is down. Answers false (state untouched) when the keyboard cannot be read now.
  virtual bool ReadKeyboard(uint8_t state[256]) = 0;

  // True while the main window has the focus (the application is the active one).
  virtual bool ApplicationActive() = 0;

  // Joysticks in the backend's enumeration order (0 the first attached). ReadJoystick
  // answers false when there is no joystick of that number (never attached, or removed).
  // JoystickCount is how many are attached now; ReadJoystick fills `state` with the raw
  // axes and buttons of joystick `index`.
  virtual int JoystickCount() = 0;
  virtual bool ReadJoystick(int index, TJoystickRaw& state) = 0;

  // The program's sound output, made for the mixer when its first user opens it (the
  // caller owns it and opens it). Never null: a backend without sound gives an output
  // whose Open fails.
  virtual std::unique_ptr<TAudioOutput> OpenAudioOutput() = 0;
};

// The backend in use (owned by the library); a headless one until the program selects
// another.
TBackend& Backend();
// Makes `backend` the one in use (owned from now on) and frees the previous one; call it
// before any window or device is made. Must not be nullptr: Backend() would then have none.
void SetBackend(std::unique_ptr<TBackend> backend);

// Draws an error box in the backend's open window (`width` x `height` pixels), presents
// it and reads the backend's events until the box is dismissed. Answers false when it
// could not draw (then nothing was consumed). A backend whose own box fails uses it; the
// library that draws text installs it.
using TErrorBoxDrawer = bool (*)(TBackend& backend, int32_t width, int32_t height,
                                 const std::string& caption, const std::string& text);
// Installs the drawer (nullptr removes it); one for the whole program.
void SetErrorBoxDrawer(TErrorBoxDrawer drawer);
// The drawer installed, or null.
TErrorBoxDrawer ErrorBoxDrawer();

}  // namespace vd
