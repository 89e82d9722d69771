#include "web/WebBackend.h"

#include <SDL.h>
#include <emscripten.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "platform/Mixer.h"
#include "platform/SysUtils.h"

namespace vd {

namespace {

// What the sound output has produced, for the page (and its test) to read.
struct TAudioCount {
  double Frames = 0;         // stereo frames rendered
  double AudibleFrames = 0;  // of which not silent
  int32_t Peak = 0;          // largest sample magnitude
} audioCount;

// The SDL audio device of the page (SDL drives it from the browser's audio callback) that
// counts the frames it pulls.
class TPageOutput : public TAudioOutput {
 public:
  TAudioOpenResult Open(TMixer& mixer) override {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return TAudioOpenResult::NoDriver;
    SDL_AudioSpec want{};
    want.freq = TMixer::Rate;
    want.format = AUDIO_S16SYS;
    want.channels = TMixer::Channels;
    want.samples = 1024;
    want.callback = &Pull;
    want.userdata = &mixer;
    SDL_AudioSpec have{};
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (!device_) {
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
      return TAudioOpenResult::NoDevice;
    }
    SDL_PauseAudioDevice(device_, 0);
    return TAudioOpenResult::Ok;
  }

  void Close() override {
    if (!device_) return;
    SDL_CloseAudioDevice(device_);
    device_ = 0;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }

  bool Offline() const override { return false; }

 private:
  static void Pull(void* userdata, Uint8* stream, int len) {
    const int frames = len / static_cast<int>(sizeof(int16_t) * TMixer::Channels);
    auto* out = reinterpret_cast<int16_t*>(stream);
    static_cast<TMixer*>(userdata)->Render(out, frames);
    for (int f = 0; f < frames; ++f) {
      const int l = std::abs(int{out[2 * f]}), r = std::abs(int{out[2 * f + 1]});
      if (l || r) audioCount.AudibleFrames += 1;
      audioCount.Peak = std::max({audioCount.Peak, l, r});
    }
    audioCount.Frames += frames;
  }

  SDL_AudioDeviceID device_ = 0;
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

TWebBackend::TWebBackend() {
  current = this;
  Mixer().SetOutputFactory([] { return std::make_unique<TPageOutput>(); });
}

TWebBackend::~TWebBackend() {
  Mixer().SetOutputFactory(nullptr);
  if (current == this) current = nullptr;
}

bool TWebBackend::OpenWindow(const TWindowSettings& settings) {
  TWindowSettings s = settings;
  s.FullScreen = false;  // the page decides how large the canvas is shown
  s.WaitVBlank = false;
  // The 2D canvas takes the picture's pixels as they are.
  SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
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
  return vd::audioCount.Frames;
}
EMSCRIPTEN_KEEPALIVE double vd_web_audio_audible_frames() {
  return vd::audioCount.AudibleFrames;
}
EMSCRIPTEN_KEEPALIVE int vd_web_audio_peak() {
  return vd::audioCount.Peak;
}
// Starts the sound output's counts afresh.
EMSCRIPTEN_KEEPALIVE void vd_web_audio_reset() {
  vd::audioCount = {};
}
// Pictures presented so far.
EMSCRIPTEN_KEEPALIVE int vd_web_present_count() {
  return vd::current ? vd::current->PresentCount() : 0;
}
}
