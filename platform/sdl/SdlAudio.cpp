// The SDL backend's sound output: an SDL audio device whose callback pulls the program's
// mix. When no audio device can be opened it falls back to SDL's silent dummy driver and
// says so once on stderr, so that the program still runs on a machine without sound.
#include <SDL.h>
#ifndef __EMSCRIPTEN__
#include <alsa/asoundlib.h>
#endif

#include <cstdio>
#include <memory>

#include "valdrune/backend_sdl/BackendSdl.h"

namespace vd {

namespace {

#ifdef __EMSCRIPTEN__
// A browser page has no ALSA library to quiet.
class TQuietAlsa {
 public:
  TQuietAlsa() {}
};
#else
// The ALSA library writes its own lines ("ALSA lib ...") to stderr when there is no sound
// card; that one line of ours says all a player needs, so its lines are dropped while
// SDL probes the device, and its own handler is back afterwards.
void DropAlsaLine(const char*, int, const char*, int, const char*, ...) {}

class TQuietAlsa {
 public:
  TQuietAlsa() { snd_lib_error_set_handler(&DropAlsaLine); }
  ~TQuietAlsa() { snd_lib_error_set_handler(nullptr); }
  TQuietAlsa(const TQuietAlsa&) = delete;
  TQuietAlsa& operator=(const TQuietAlsa&) = delete;
};
#endif

// An SDL audio device whose callback pulls the mix.
class TSdlAudioOutput : public TAudioOutput {
 public:
  TAudioOpenResult Open(IAudioStream& stream) override {
    const TQuietAlsa quiet;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
      if (OpenDevice(stream)) return TAudioOpenResult::Ok;
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    static bool told = false;
    if (!told) {
      told = true;
      std::fprintf(stderr,
                   "sound: no audio device (%s); playing silently through SDL's dummy driver\n",
                   SDL_GetError());
    }
    SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return TAudioOpenResult::NoDriver;
    if (OpenDevice(stream)) return TAudioOpenResult::Ok;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return TAudioOpenResult::NoDevice;
  }

  void Close() override {
    if (!device_) return;
    SDL_CloseAudioDevice(device_);  // waits for a running callback
    device_ = 0;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }

  bool Offline() const override { return false; }

 private:
  static void Pull(void* userdata, Uint8* stream, int len) {
    static_cast<IAudioStream*>(userdata)->Render(
        reinterpret_cast<int16_t*>(stream),
        len / static_cast<int>(sizeof(int16_t) * kAudioChannels));
  }

  bool OpenDevice(IAudioStream& stream) {
    SDL_AudioSpec want{};
    want.freq = kAudioRate;
    want.format = AUDIO_S16SYS;
    want.channels = kAudioChannels;
    want.samples = 1024;
    want.callback = &Pull;
    want.userdata = &stream;
    SDL_AudioSpec have{};
    // No changes allowed: SDL converts to whatever the hardware wants.
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (!device_) return false;
    SDL_PauseAudioDevice(device_, 0);
    return true;
  }

  SDL_AudioDeviceID device_ = 0;
};

}  // namespace

std::unique_ptr<TAudioOutput> MakeSdlAudioOutput() {
  return std::make_unique<TSdlAudioOutput>();
}

}  // namespace vd
