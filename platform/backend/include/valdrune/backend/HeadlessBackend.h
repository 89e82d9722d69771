// HeadlessBackend: the backend with no window system, driven entirely by its caller (tests,
// tools, the replay driver).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "valdrune/backend/Backend.h"

namespace vd {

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
  // Records the box (the first kMaxErrorBoxes; later ones are only counted), writes
  // "caption: text" to stderr and returns at once.
  void ShowErrorBox(const std::string& caption, const std::string& text) override;
  void SetCursorVisible(bool visible) override { cursorVisible_ = visible; }

  uint32_t Ticks() override { return *ticks_; }
  bool ReadKeyboard(uint8_t state[256]) override;
  bool ApplicationActive() override { return active_; }
  int JoystickCount() override { return static_cast<int>(joysticks_.size()); }
  bool ReadJoystick(int index, TJoystickRaw& state) override;
  // An offline output: the caller renders the mix; waiting for sound advances this clock.
  std::unique_ptr<TAudioOutput> OpenAudioOutput() override;

  void SetTicks(uint32_t ms) { *ticks_ = ms; }
  void AdvanceTicks(uint32_t ms) { *ticks_ += ms; }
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
  // At most this many boxes are kept, so a run that fails every frame cannot grow memory.
  static constexpr size_t kMaxErrorBoxes = 64;
  const std::vector<TErrorBox>& ErrorBoxes() const { return errorBoxes_; }
  // The boxes shown once ErrorBoxes was full.
  uint64_t DroppedErrorBoxes() const { return droppedErrorBoxes_; }
  void ClearErrorBoxes() {
    errorBoxes_.clear();
    droppedErrorBoxes_ = 0;
  }

 private:
  // Shared with the audio outputs made here, which may outlive the backend.
  std::shared_ptr<uint32_t> ticks_ = std::make_shared<uint32_t>(0);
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
  uint64_t droppedErrorBoxes_ = 0;
};

// Makes a new headless backend the one in use and answers it: the caller's typed handle
// (valid until another backend is selected).
THeadlessBackend& UseHeadlessBackend();

}  // namespace vd
