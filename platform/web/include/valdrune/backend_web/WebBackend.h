// WebBackend: the "sdl" backend as it runs in a browser page. SDL draws into the page's
// canvas (its window framebuffer: the picture's own pixels, scaled by the page with its
// proportions kept), the message loop is stepped from the browser's timer at the frame
// timer's due time instead of blocking, the error box is a dialog drawn by the page, the
// page's focus and visibility are the application's foreground, and the sound output
// counts what it produces so that a page can tell sound came out.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "valdrune/backend_sdl/BackendSdl.h"

namespace vd {

// What the page's sound output has produced since the start or the last reset.
struct TWebAudioCounts {
  double Frames = 0;         // stereo frames rendered
  double AudibleFrames = 0;  // of which not silent
  int32_t Peak = 0;          // largest sample magnitude, 0..32768
};
// The program's one set of counts, which the page reads through vd_web_audio_frames,
// vd_web_audio_audible_frames and vd_web_audio_peak and clears with vd_web_audio_reset.
TWebAudioCounts& WebAudioCounts();

// The SDL backend in a browser page: the page's canvas, timer, dialog, focus and counts.
class TWebBackend : public TSdlBackend {
 public:
  // Becomes the backend whose presentations the page reads (vd_web_present_count).
  TWebBackend();
  ~TWebBackend() override;

  // Makes the canvas the picture's size (settings' Width x Height), never full screen nor
  // synchronised to the vertical blank (the page scales the canvas), drawn through SDL's
  // window framebuffer.
  bool OpenWindow(const TWindowSettings& settings) override;
  // SDL's events, with the focus events replaced by the page's own foreground changes;
  // the page's pointer events (Inject) come first.
  bool PollEvent(TWindowEvent& ev) override;
  // Queues a mouse event that the page made (from touches), in window pixels.
  void Inject(const TWindowEvent& ev) { injected_.push_back(ev); }
  // Never waits: records `timeoutMs` as when the loop next needs a pass, and answers false.
  bool WaitEvent(uint32_t timeoutMs) override;
  // Hands caption and text (as UTF-8) to the page's Module.showErrorBox, or to
  // console.error without one, and returns at once; the loop pauses while the page's
  // Module.errorBoxOpen() answers true.
  void ShowErrorBox(const std::string& caption, const std::string& text) override;
  // True while the page has the focus and is visible.
  bool ApplicationActive() override;
  // Schedules `step` on the browser's timer (the first pass at once) and returns; `finish`
  // runs after the last step, then the page is told that the game has ended
  // (Module.gameEnded).
  void RunLoop(std::function<bool()> step, std::function<void()> finish) override;
  // SDL's audio device, driven by the browser's audio callback, counting what it produces
  // (WebAudioCounts).
  std::unique_ptr<TAudioOutput> OpenAudioOutput() override;

  // The display's presentations, counted; the first one is announced to the page
  // (Module.firstFrame).
  void Present(const TDirectDrawSurface& picture, const TRect& changed) override;
  void PresentSurface(const TDirectDrawSurface& source, const TRect& sourceRect,
                      TPoint dest) override;
  // Present and PresentSurface calls so far, whether or not they showed anything.
  int32_t PresentCount() const { return presentCount_; }

  // One pass of the page's loop, run by the browser's timer: events until none waits, then
  // one idle pass (a second when the next is due in a millisecond), then the next pass is
  // scheduled (50 ms on while the dialog is open or no timer is due). Nothing once the
  // loop has ended.
  void Frame();

 private:
  void Schedule(uint32_t delayMs);
  void Presented();

  std::deque<TWindowEvent> injected_;
  std::function<bool()> step_;
  std::function<void()> finish_;
  bool idled_ = false;
  bool reportedActive_ = true;
  uint32_t nextDue_ = 0;
  int32_t presentCount_ = 0;
};

}  // namespace vd
