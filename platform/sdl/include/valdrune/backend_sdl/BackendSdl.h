// BackendSdl: the "sdl" backend. A real window (the picture's size, or full screen on the
// desktop with the picture scaled to fit, its proportions kept), its events translated to
// the window system's (Windows virtual-key codes, window pixels), the keyboard state,
// joysticks, the millisecond clock, SDL's message box and an SDL audio device. SDL's own
// types stay in this library's sources.
#pragma once

#include <chrono>
#include <memory>

#include "valdrune/backend/AudioOutput.h"
#include "valdrune/backend/Backend.h"

namespace vd {

class TSdlJoysticks;

// The backend on SDL2: one window, its events, keyboard, joysticks, clock, message box
// and audio device.
class TSdlBackend : public TBackend {
 public:
  // Starts SDL's event subsystem; video starts with the first window or error box, the
  // joysticks with their first use. Installs the text library's drawn error box
  // (SetErrorBoxDrawer(&RunErrorBox)) when no drawer is set yet.
  TSdlBackend();
  ~TSdlBackend() override;
  TSdlBackend(const TSdlBackend&) = delete;
  TSdlBackend& operator=(const TSdlBackend&) = delete;

  // Milliseconds of the steady clock since the backend was made (wrapping after 49.7 days).
  uint32_t Ticks() override;
  // SDL's keyboard state through FillVirtualKeyState, with SDL's Num Lock; always true.
  bool ReadKeyboard(uint8_t state[256]) override;
  // True while the window has the input focus; false without a window.
  bool ApplicationActive() override;
  // Through TSdlJoysticks, made at the first call of either.
  int JoystickCount() override;
  bool ReadJoystick(int index, TJoystickRaw& state) override;

  // Opens the window centred (or gives the open one the new size, caption, full screen and
  // vertical-blank setting), shows and raises it. Full screen needs a window manager;
  // without one a bare window covers the display instead. Either way the picture is
  // scaled to the window's real size as TPresentLayout says (whole numbers only with
  // settings.WholeNumberScale or VALDRUNE_SCALE=integer, never with VALDRUNE_SCALE=fit),
  // at start and whenever the window's size changes. Alt+Enter and F11 switch between full
  // screen and a resizable window (those keys never reach the program). Fails (false) for a size
  // not above 0, or when SDL's video cannot start (no display) or the window, its renderer or its
  // texture cannot be made.
  bool OpenWindow(const TWindowSettings& settings) override;
  void CloseWindow() override;
  void SetWindowCaption(const std::string& caption) override;
  // SDL's events as window events: keys through ScancodeToVirtualKey and GenericVirtualKey
  // (keys without a code are dropped), the left, right and middle buttons only, positions
  // in picture pixels, exposure and resizing as Expose (the picture shown again first).
  bool PollEvent(TWindowEvent& ev) override;
  // On X, one sleep on the X connection until something comes or the deadline's
  // millisecond starts; elsewhere SDL's event wait until a millisecond before, then a
  // sleep to it. Either way the caller wakes within the deadline's millisecond. False at
  // once when SDL's events could not start.
  bool WaitEvent(uint32_t timeoutMs) override;
  // Nothing without a window or for a picture that is not RGB565.
  void Present(const TDirectDrawSurface& picture, const TRect& changed) override;
  void PresentSurface(const TDirectDrawSurface& source, const TRect& sourceRect,
                      TPoint dest) override;
  // SDL's message box (Windows-1252 text shown as UTF-8). When it cannot be shown, or
  // VALDRUNE_ERRORBOX=drawn, "caption: text" goes to stderr and, with a window open, the
  // installed ErrorBoxDrawer (if any) draws the box in it.
  void ShowErrorBox(const std::string& caption, const std::string& text) override;
  // Shows or hides SDL's pointer; nothing before video has started.
  void SetCursorVisible(bool visible) override;
  // An SDL audio device (MakeSdlAudioOutput).
  std::unique_ptr<TAudioOutput> OpenAudioOutput() override;

 private:
  bool StartVideo();
  // Full screen (on the display the window is on) or a window of the picture's size
  // `width` x `height` (with `largest`, the largest whole multiple of it that fits the work
  // area), which the player may resize. False when SDL refuses full screen.
  bool SetFullScreen(bool fullScreen, int32_t width, int32_t height, bool largest);
  // Alt+Enter and F11: from full screen to a window and back; the picture shown again.
  void ToggleFullScreen();
  // Shows the kept picture again, laid out for the window's size now.
  void Redraw();
  // For a moment after leaving full screen: asks again for the window's size and place
  // while the window manager has not given them (it may apply the old full-screen size
  // after the request).
  void KeepWindowSize();
  // Uploads `w` x `h` pixels from `pixels` (rows `pitch` bytes apart) to (x, y) of the
  // window's texture, then shows the texture.
  void Upload(int32_t x, int32_t y, int32_t w, int32_t h, const uint8_t* pixels, int32_t pitch);
  bool MakeTexture(int32_t width, int32_t height);
  // Makes the hidden window and what draws into it: SDL's renderer on a GPU, the window's
  // framebuffer on a software rasteriser (Present.h).
  bool CreatePresentWindow(const TWindowSettings& settings);

  struct TVideo;  // the window, its renderer and its texture

  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();  // tick 0
  bool eventsUp_ = false;
  bool videoUp_ = false;
  uint32_t quits_ = 0;  // Quit events handed out: the drawn error box gives one back
  std::unique_ptr<TVideo> v_;
  std::unique_ptr<TSdlJoysticks> joysticks_;
};

// An audio output on SDL's default audio device (the caller owns it), pulling the stream
// from SDL's audio thread (16-bit stereo at kAudioRate, 1024-frame buffers). When the
// device cannot be opened it falls back, once saying so on stderr, to SDL's silent dummy
// driver; Open answers NoDriver or NoDevice when even that fails.
std::unique_ptr<TAudioOutput> MakeSdlAudioOutput();

}  // namespace vd
