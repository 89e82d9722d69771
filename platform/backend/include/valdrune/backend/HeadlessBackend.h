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
  // No window (an empty Screen), the clock at 0, no key down, no joystick, no event, the
  // application active, the cursor visible.
  THeadlessBackend();
  ~THeadlessBackend() override;

  // Fails after SetWindowFails(true) or for a size of 0 or less; otherwise records the
  // settings and makes Screen that size (RGB565, zeroed) when its size differs.
  bool OpenWindow(const TWindowSettings& settings) override;
  void CloseWindow() override;
  // Stored in WindowSettings().Caption, with or without a window.
  void SetWindowCaption(const std::string& caption) override { settings_.Caption = caption; }
  bool PollEvent(TWindowEvent& ev) override;
  // With events waiting: true. Otherwise the clock advances by `timeoutMs` and the answer
  // is false; waiting forever with nothing queued queues a Quit (nothing could ever come).
  bool WaitEvent(uint32_t timeoutMs) override;
  // With a window open: makes Screen the picture's size and format (zeroed) when either
  // differs, copies only `changed` of it into Screen and counts a presentation.
  void Present(const TDirectDrawSurface& picture, const TRect& changed) override;
  // With a window open: copies the part into Screen when the formats match, and counts a
  // presentation either way.
  void PresentSurface(const TDirectDrawSurface& source, const TRect& sourceRect,
                      TPoint dest) override;
  // Records the box (the first kMaxErrorBoxes; later ones are only counted), writes
  // "caption: text" to stderr and returns at once.
  void ShowErrorBox(const std::string& caption, const std::string& text) override;
  void SetCursorVisible(bool visible) override { cursorVisible_ = visible; }

  uint32_t Ticks() override { return *ticks_; }
  // The keys SetKey and the key events set; false after SetKeyboardFails(true).
  bool ReadKeyboard(uint8_t state[256]) override;
  bool ApplicationActive() override { return active_; }
  int JoystickCount() override { return static_cast<int>(joysticks_.size()); }
  bool ReadJoystick(int index, TJoystickRaw& state) override;
  // An offline output: the caller renders the mix; waiting for sound advances this clock.
  std::unique_ptr<TAudioOutput> OpenAudioOutput() override;

  // Sets the clock to `ms`, or moves it on by `ms` (wrapping at 2^32), in milliseconds.
  void SetTicks(uint32_t ms) { *ticks_ = ms; }
  void AdvanceTicks(uint32_t ms) { *ticks_ += ms; }
  // Holds (state 0x80) or releases (0) the key `vk` for ReadKeyboard; no event is queued.
  void SetKey(uint8_t vk, bool down) { keys_[vk] = down ? 0x80 : 0; }
  // Releases every key; no event is queued.
  void ReleaseAllKeys();
  // While set, ReadKeyboard answers false (a keyboard that cannot be read).
  void SetKeyboardFails(bool fails) { keyboardFails_ = fails; }
  // Sets what ApplicationActive answers; no focus event is queued.
  void SetActive(bool active) { active_ = active; }
  // Attaches joysticks 0..count-1 (all centred, no button, replacing those before) or removes
  // them (count 0 or less).
  void SetJoystickCount(int count);
  // The state ReadJoystick gives for joystick `index`, to set; raises std::out_of_range
  // outside 0..JoystickCount()-1.
  TJoystickRaw& Joystick(int index) { return joysticks_.at(static_cast<size_t>(index)); }

  // Queue events as the window system would give them. Mouse positions are window pixels;
  // shift is the TShiftState bits. Key events also hold or release the key (codes below
  // 256) for ReadKeyboard; focus events also set ApplicationActive.
  void InjectMouseDown(int32_t button, int32_t x, int32_t y, uint32_t shift = 0);
  void InjectMouseMove(int32_t x, int32_t y, uint32_t shift = 0);
  void InjectMouseUp(int32_t button, int32_t x, int32_t y, uint32_t shift = 0);
  void InjectKeyDown(uint16_t vk, uint32_t shift = 0);
  void InjectKeyUp(uint16_t vk, uint32_t shift = 0);
  void InjectFocus(bool gained);
  void InjectQuit();
  // Queues `ev` as it is, with no effect on keys or focus.
  void InjectEvent(const TWindowEvent& ev) { events_.push_back(ev); }
  // Events queued and not yet taken by PollEvent.
  size_t PendingEvents() const { return events_.size() - nextEvent_; }

  // While set, OpenWindow calls fail (a mode that cannot be had).
  void SetWindowFails(bool fails) { windowFails_ = fails; }
  // True from a successful OpenWindow until CloseWindow.
  bool WindowOpen() const { return windowOpen_; }
  // The settings of the last successful OpenWindow (the defaults before), with the caption
  // SetWindowCaption set.
  const TWindowSettings& WindowSettings() const { return settings_; }
  // What SetCursorVisible last set (true at first).
  bool CursorVisible() const { return cursorVisible_; }
  // The picture as presented (valid for the backend's life): empty until the first window
  // opens, then the window's size in RGB565, or the last Present's picture's size and
  // format; kept as it was when the window closes.
  const TDirectDrawSurface& Screen() const { return *screen_; }
  // Presentations made with a window open (Present and PresentSurface) since construction.
  int32_t PresentCount() const { return presentCount_; }

  // One error box shown: its caption and text, as given (Windows-1252).
  struct TErrorBox {
    std::string Caption, Text;  // the box's title and message
  };
  // At most this many boxes are kept, so a run that fails every frame cannot grow memory.
  static constexpr size_t kMaxErrorBoxes = 64;
  // The boxes shown, oldest first (at most kMaxErrorBoxes).
  const std::vector<TErrorBox>& ErrorBoxes() const { return errorBoxes_; }
  // How many boxes were shown once ErrorBoxes was full (counted, not kept).
  uint64_t DroppedErrorBoxes() const { return droppedErrorBoxes_; }
  // Forgets the boxes kept and the count of those dropped.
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
