// AudioOutput: the sound side of a backend. The program mixes one 44.1 kHz 16-bit stereo
// stream (the audio library's mixer); an output either pulls it from a device thread (the
// SDL backend's audio device) or leaves the caller to render it on demand (offline: the
// headless backend, so tests hear exactly what was played).
#pragma once

#include <cstdint>

namespace vd {

inline constexpr int32_t kAudioRate = 44100;  // output frames per second
inline constexpr int32_t kAudioChannels = 2;  // interleaved left, right

// What an output pulls: `frames` stereo frames into `out` (2 x frames values).
class IAudioStream {
 public:
  // Must write all `frames` frames of signed 16-bit samples, left then right, to `out`
  // (silence where nothing plays); an online output calls it on its device thread.
  virtual void Render(int16_t* out, int32_t frames) = 0;

 protected:
  ~IAudioStream() = default;
};

// What opening an output gave.
enum class TAudioOpenResult {
  Ok,        // pulling (or offline, ready to be rendered)
  NoDriver,  // not even the silent driver could be started
  NoDevice,  // the driver started but refused to open an output
};

// One sound output of a backend, owned by whoever asked TBackend::OpenAudioOutput for it.
class TAudioOutput {
 public:
  virtual ~TAudioOutput() = default;
  // Starts pulling `stream` (not owned; it must outlive the opening, until Close) unless
  // offline; the headless output always answers Ok.
  virtual TAudioOpenResult Open(IAudioStream& stream) = 0;
  // Stops pulling, waiting for a Render under way to end; nothing when not open. Call it
  // without the stream's lock held.
  virtual void Close() = 0;
  // True when nothing pulls the stream: the caller renders on demand.
  virtual bool Offline() const = 0;
  // Told that the caller let `ms` milliseconds of sound pass while offline (its rendering
  // stands for that much time). Optional: by default nothing; the headless output moves
  // the headless clock by as much, so that waiting for a sound to end works there too.
  virtual void Waited(uint32_t ms) { (void)ms; }
};

}  // namespace vd
