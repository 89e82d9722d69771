// WebBackend: the "sdl" backend as it runs in a browser page. SDL draws into the page's
// canvas (its window framebuffer: the picture's own pixels, scaled by the page with its
// proportions kept), the message loop is stepped from the browser's timer at the frame
// timer's due time instead of blocking, the error box is a dialog drawn by the page, the
// page's focus and visibility are the application's foreground, and the sound output
// counts what it produces so that a page can tell sound came out.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "valdrune/backend_sdl/BackendSdl.h"

namespace vd {

// What the page's sound output has produced since the start or the last reset.
struct TWebAudioCounts {
  double Frames = 0;         // stereo frames rendered
  double AudibleFrames = 0;  // of which not silent
  int32_t Peak = 0;          // largest sample magnitude
};
TWebAudioCounts& WebAudioCounts();

class TWebBackend : public TSdlBackend {
 public:
  TWebBackend();
  ~TWebBackend() override;

  // A window the canvas's size, never full screen (the page scales the canvas).
  bool OpenWindow(const TWindowSettings& settings) override;
  // SDL's events, with the focus events replaced by the page's own foreground changes.
  bool PollEvent(TWindowEvent& ev) override;
  // Never waits: records when the loop next needs a pass.
  bool WaitEvent(uint32_t timeoutMs) override;
  // Queues the message in the page's dialog; the loop pauses while the dialog is open.
  void ShowErrorBox(const std::string& caption, const std::string& text) override;
  // True while the page has the focus and is visible.
  bool ApplicationActive() override;
  // Schedules `step` on the browser's timer and returns at once; `finish` runs after the
  // last step, then the page is told that the game has ended.
  void RunLoop(std::function<bool()> step, std::function<void()> finish) override;
  // SDL's audio device, driven by the browser's audio callback, counting what it produces
  // (WebAudioCounts).
  std::unique_ptr<TAudioOutput> OpenAudioOutput() override;

  // The display's presentations, counted; the first one is announced to the page.
  void Present(const TDirectDrawSurface& picture, const TRect& changed) override;
  void PresentSurface(const TDirectDrawSurface& source, const TRect& sourceRect,
                      TPoint dest) override;
  int32_t PresentCount() const { return presentCount_; }

  // One pass of the page's loop: every waiting event and one idle pass.
  void Frame();

 private:
  void Schedule(uint32_t delayMs);
  void Presented();

  std::function<bool()> step_;
  std::function<void()> finish_;
  bool idled_ = false;
  bool reportedActive_ = true;
  uint32_t nextDue_ = 0;
  int32_t presentCount_ = 0;
};

}  // namespace vd
