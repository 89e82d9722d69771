#include "valdrune/backend_web/WebBackend.h"

#include <SDL.h>
#include <emscripten.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "valdrune/core/SysUtils.h"

namespace vd {

namespace {

// Counts what the stream gives before the device takes it.
class TCountingStream final : public IAudioStream {
 public:
  void Render(int16_t* out, int32_t frames) override {
    Inner->Render(out, frames);
    TWebAudioCounts& c = WebAudioCounts();
    for (int32_t f = 0; f < frames; ++f) {
      const int l = std::abs(int{out[2 * f]}), r = std::abs(int{out[2 * f + 1]});
      if (l || r) c.AudibleFrames += 1;
      c.Peak = std::max({c.Peak, l, r});
    }
    c.Frames += frames;
  }
  IAudioStream* Inner = nullptr;  // the mix
};

// SDL's audio output with the counting stream between it and the mix.
class TCountingOutput : public TAudioOutput {
 public:
  TAudioOpenResult Open(IAudioStream& stream) override {
    counting_.Inner = &stream;
    return sdl_->Open(counting_);
  }
  void Close() override { sdl_->Close(); }
  bool Offline() const override { return sdl_->Offline(); }

 private:
  std::unique_ptr<TAudioOutput> sdl_ = MakeSdlAudioOutput();
  TCountingStream counting_;
};

TWebBackend* current = nullptr;

void FrameCallback(void* backend) {
  static_cast<TWebBackend*>(backend)->Frame();
}

// clang-format off
EM_JS(int, VdPageActive, (), {
  return document.hasFocus() && document.visibilityState !== "hidden" ? 1 : 0;
});

EM_JS(void, VdPageErrorBox, (const char* caption, const char* text), {
  if (Module.showErrorBox) Module.showErrorBox(UTF8ToString(caption), UTF8ToString(text));
  else console.error(UTF8ToString(caption) + ": " + UTF8ToString(text));
});

EM_JS(int, VdPageDialogOpen, (), {
  return Module.errorBoxOpen && Module.errorBoxOpen() ? 1 : 0;
});

EM_JS(void, VdPageFirstFrame, (), {
  if (Module.firstFrame) Module.firstFrame();
});

EM_JS(void, VdPageEnded, (), {
  if (Module.gameEnded) Module.gameEnded();
});
// clang-format on

}  // namespace

TWebAudioCounts& WebAudioCounts() {
  static TWebAudioCounts counts;
  return counts;
}

TWebBackend::TWebBackend() {
  current = this;
}

TWebBackend::~TWebBackend() {
  if (current == this) current = nullptr;
}

std::unique_ptr<TAudioOutput> TWebBackend::OpenAudioOutput() {
  return std::make_unique<TCountingOutput>();
}

bool TWebBackend::OpenWindow(const TWindowSettings& settings) {
  TWindowSettings s = settings;
  s.FullScreen = false;  // the page decides how large the canvas is shown
  s.WaitVBlank = false;
  // The canvas takes the picture through SDL's window framebuffer (a 2D canvas, the
  // picture's own pixels): no OpenGL context is probed or made on it.
  setenv("VALDRUNE_PRESENT", "framebuffer", 1);
  return TSdlBackend::OpenWindow(s);
}

bool TWebBackend::PollEvent(TWindowEvent& ev) {
  using K = TWindowEvent::TKind;
  const bool active = ApplicationActive();
  if (active != reportedActive_) {
    reportedActive_ = active;
    ev = TWindowEvent{};
    ev.Kind = active ? K::FocusGained : K::FocusLost;
    return true;
  }
  if (!injected_.empty()) {
    ev = injected_.front();
    injected_.pop_front();
    return true;
  }
  while (TSdlBackend::PollEvent(ev)) {
    if (ev.Kind != K::FocusGained && ev.Kind != K::FocusLost) return true;
  }
  idled_ = true;
  return false;
}

void TWebBackend::Present(const TDirectDrawSurface& picture, const TRect& changed) {
  TSdlBackend::Present(picture, changed);
  Presented();
}

void TWebBackend::PresentSurface(const TDirectDrawSurface& source, const TRect& sourceRect,
                                 TPoint dest) {
  TSdlBackend::PresentSurface(source, sourceRect, dest);
  Presented();
}

void TWebBackend::Presented() {
  if (++presentCount_ == 1) VdPageFirstFrame();
}

bool TWebBackend::WaitEvent(uint32_t timeoutMs) {
  nextDue_ = timeoutMs;
  return false;
}

void TWebBackend::ShowErrorBox(const std::string& caption, const std::string& text) {
  VdPageErrorBox(Cp1252ToUtf8(caption).c_str(), Cp1252ToUtf8(text).c_str());
}

bool TWebBackend::ApplicationActive() {
  return VdPageActive() != 0;
}

void TWebBackend::RunLoop(std::function<bool()> step, std::function<void()> finish) {
  step_ = std::move(step);
  finish_ = std::move(finish);
  reportedActive_ = ApplicationActive();
  Schedule(0);
}

void TWebBackend::Schedule(uint32_t delayMs) {
  emscripten_async_call(&FrameCallback, this, static_cast<int>(delayMs));
}

void TWebBackend::Frame() {
  if (!step_) return;
  // A modal error box holds the program where it is until the player dismisses it.
  if (VdPageDialogOpen()) return Schedule(50);
  for (int pass = 0; pass < 2; ++pass) {
    idled_ = false;
    nextDue_ = 0;
    while (!idled_) {
      if (!step_()) {
        step_ = nullptr;
        std::function<void()> finish = std::move(finish_);
        finish();
        VdPageEnded();
        return;
      }
    }
    if (nextDue_ != 1 || pass > 0) break;
    // The browser's timer wakes a millisecond late or so: the last millisecond is waited
    // here, so that ticks keep the timer's interval.
    const uint32_t start = Ticks();
    while (Ticks() == start) {
    }
  }
  if (nextDue_ == kWaitForever) return Schedule(50);  // the timer is stopped: look again soon
  Schedule(nextDue_ > 1 ? std::min<uint32_t>(nextDue_ - 1, 1000) : 0);
}

}  // namespace vd

extern "C" {

// The sound output's counts: stereo frames produced, frames not silent, and the peak.
EMSCRIPTEN_KEEPALIVE double vd_web_audio_frames() {
  return vd::WebAudioCounts().Frames;
}
EMSCRIPTEN_KEEPALIVE double vd_web_audio_audible_frames() {
  return vd::WebAudioCounts().AudibleFrames;
}
EMSCRIPTEN_KEEPALIVE int vd_web_audio_peak() {
  return vd::WebAudioCounts().Peak;
}
// Starts the sound output's counts afresh.
EMSCRIPTEN_KEEPALIVE void vd_web_audio_reset() {
  vd::WebAudioCounts() = {};
}
// A mouse event made by the page (kind 0 move, 1 button down, 2 button up; button 0 left,
// 1 right) at window pixel (x, y), handled with the window system's events.
EMSCRIPTEN_KEEPALIVE void vd_web_pointer(int kind, int button, int x, int y) {
  if (!vd::current || kind < 0 || kind > 2 || button < 0 || button > 1) return;
  using K = vd::TWindowEvent::TKind;
  vd::TWindowEvent ev;
  ev.Kind = kind == 0 ? K::MouseMove : kind == 1 ? K::MouseDown : K::MouseUp;
  ev.Button = button;
  ev.X = x;
  ev.Y = y;
  if (kind == 1) ev.Shift = 1u << (3 + button);  // the button held
  vd::current->Inject(ev);
}
// Pictures presented so far.
EMSCRIPTEN_KEEPALIVE int vd_web_present_count() {
  return vd::current ? vd::current->PresentCount() : 0;
}
}
