// BackendSdl: the "sdl" backend. A real window (full screen on the desktop, the 800 x 600
// picture scaled to fit with its proportions kept), its events translated to the window
// system's (Windows virtual-key codes, window pixels), the keyboard state, joysticks, the
// millisecond clock, SDL's message box and an SDL audio device. SDL's own types stay in
// this library's sources.
#pragma once

#include <memory>

#include "valdrune/backend/AudioOutput.h"
#include "valdrune/backend/Backend.h"

namespace vd {

class TSdlJoysticks;

class TSdlBackend : public TBackend {
 public:
  TSdlBackend();
  ~TSdlBackend() override;
  TSdlBackend(const TSdlBackend&) = delete;
  TSdlBackend& operator=(const TSdlBackend&) = delete;

  uint32_t Ticks() override;
  bool ReadKeyboard(uint8_t state[256]) override;
  bool ApplicationActive() override;
  int JoystickCount() override;
  bool ReadJoystick(int index, TJoystickRaw& state) override;

  // Fails (false) when SDL's video cannot start (no display) or the window, its renderer
  // or its texture cannot be made.
  bool OpenWindow(const TWindowSettings& settings) override;
  void CloseWindow() override;
  void SetWindowCaption(const std::string& caption) override;
  bool PollEvent(TWindowEvent& ev) override;
  // Sleeps in SDL's event wait until a millisecond before the deadline, then polls, so
  // that the caller wakes within the deadline's millisecond.
  bool WaitEvent(uint32_t timeoutMs) override;
  void Present(const TDirectDrawSurface& picture, const TRect& changed) override;
  void PresentSurface(const TDirectDrawSurface& source, const TRect& sourceRect,
                      TPoint dest) override;
  // SDL's message box (Windows-1252 text shown as UTF-8); stderr when it cannot be shown.
  void ShowErrorBox(const std::string& caption, const std::string& text) override;
  void SetCursorVisible(bool visible) override;
  // An SDL audio device (MakeSdlAudioOutput).
  std::unique_ptr<TAudioOutput> OpenAudioOutput() override;

 private:
  bool StartVideo();
  // Uploads `w` x `h` pixels from `pixels` (rows `pitch` bytes apart) to (x, y) of the
  // window's texture, then shows the texture.
  void Upload(int32_t x, int32_t y, int32_t w, int32_t h, const uint8_t* pixels, int32_t pitch);
  bool MakeTexture(int32_t width, int32_t height);
  // Makes the hidden window and what draws into it: SDL's renderer on a GPU, the window's
  // framebuffer on a software rasteriser (Present.h).
  bool CreatePresentWindow(const TWindowSettings& settings, uint32_t fullScreen);

  struct TVideo;  // the window, its renderer and its texture

  bool eventsUp_ = false;
  bool videoUp_ = false;
  std::unique_ptr<TVideo> v_;
  std::unique_ptr<TSdlJoysticks> joysticks_;
};

// An audio output on SDL's default audio device, pulling the stream from SDL's audio
// thread. When the device cannot be opened it falls back, once saying so on stderr, to
// SDL's silent dummy driver; Open answers NoDriver or NoDevice when even that fails.
std::unique_ptr<TAudioOutput> MakeSdlAudioOutput();

}  // namespace vd
