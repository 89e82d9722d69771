// Mixer: the one audio output of the program. Every playing sound buffer (a voice) and
// every other sound source (the MIDI player) is summed into one 44.1 kHz 16-bit stereo
// stream.
//
// The output is the backend's (TBackend::OpenAudioOutput), made when the first user
// acquires the mixer: on the headless backend nothing pulls and the caller renders on
// demand (Render, or Sleep, which renders the time it stands for into a capture buffer),
// so tests hear exactly what was played; on the SDL backend an audio device pulls the
// stream from its own thread.
//
// Threads: voices and sources are changed on the window thread and read by the audio
// thread; both sides hold the mixer's lock (Lock) while they touch them.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "valdrune/backend/AudioOutput.h"

namespace vd {

// Sample data shared by a sound buffer and its duplicates: 16-bit samples, interleaved
// when stereo, converted to `Rate` (normally the mixer's) when made. Immutable once made.
struct TSampleData {
  // Frames x Channels values, full scale -32768..32767.
  std::vector<int16_t> Samples;
  uint16_t Channels = 1;       // 1 or 2
  uint32_t Rate = 0;           // frames per second of Samples
  uint32_t Frames = 0;         // Samples.size() / Channels
  uint32_t SourceRate = 0;     // frames per second of the original
  uint32_t SourceFrames = 0;   // frames of the original
  uint16_t BytesPerFrame = 0;  // in the original format (buffer positions are in bytes)
};

// The playing state of one buffer, owned by the buffer and mixed while it plays. Fields
// change only under the mixer's lock.
struct TVoice {
  // What is played (not null while listed).
  std::shared_ptr<const TSampleData> Data;
  uint64_t Pos = 0;                   // frame of Data->Samples, 32.32 fixed point
  uint64_t Step = uint64_t{1} << 32;  // Samples frames per output frame, 32.32 (1.0 = Rate)
  float GainL = 1, GainR = 1;         // linear gains of the output's left and right, 0..1
  // Playing: being mixed; the mixer clears it when a voice that does not loop ends.
  // Looping: past the last frame, play goes on from frame 0.
  bool Playing = false;
  bool Looping = false;
  bool Listed = false;  // in the mixer's list of playing voices
  // Keeps sounding while the program is in the background; otherwise the voice goes on
  // playing (its position advances) but is not heard until the program is in front again.
  bool Background = false;
};

// Another producer of sound (the MIDI player): adds `frames` stereo frames, interleaved,
// in 16-bit scale (full scale 32767), into `mix`. Called under the mixer's lock.
class IMixSource {
 public:
  // Adds (not writes) the source's next `frames` frames to mix[0 .. 2 x frames - 1].
  virtual void MixInto(float* mix, int32_t frames) = 0;

 protected:
  ~IMixSource() = default;
};

// The mixer behind Mixer(); its output is opened by the first Acquire.
class TMixer : public IAudioStream {
 public:
  static constexpr int32_t Rate = kAudioRate;          // output frames per second
  static constexpr int32_t Channels = kAudioChannels;  // interleaved channels (stereo)

  // A mixer with no output open and nothing playing.
  TMixer();
  // Closes the output if still open.
  ~TMixer();
  TMixer(const TMixer&) = delete;
  TMixer& operator=(const TMixer&) = delete;

  // Opens the output for its first user (later users share it; each Acquire that answers
  // Ok needs one Release). Answers why it failed; the mixer is then not acquired.
  TAudioOpenResult Acquire();
  // Closes the output when its last user lets go; without users it does nothing.
  void Release();
  // Whether an output is open (some user holds the mixer).
  bool IsOpen() const;
  // True while the output renders on demand (headless), or while nothing is open.
  bool Offline() const;

  // Replaces how the output is made (the default, and an empty factory: the backend's
  // OpenAudioOutput). Takes effect at the next first Acquire.
  void SetOutputFactory(std::function<std::unique_ptr<TAudioOutput>()> factory);

  // Writes the next `frames` stereo frames to `out` (interleaved, 2 x frames values, a
  // peak limiter keeping them from clipping): the audio thread's pull, or the caller's on
  // the headless backend. Takes the lock; voices that ran out are no longer mixed.
  void Render(int16_t* out, int32_t frames) override;
  // Waits `ms` milliseconds of sound: sleeps while a device plays; when offline (headless,
  // or no output open), renders that much into the capture buffer and tells an open output
  // (TAudioOutput::Waited: the headless clock advances by `ms`), so waiting for a sound to
  // end works headless too.
  void Sleep(uint32_t ms);
  // The frames rendered by Sleep since the last call, interleaved stereo (2 values a
  // frame; at most the last 60 seconds); the capture buffer is emptied.
  std::vector<int16_t> TakeCaptured();

  // The lock that guards voices and sources.
  std::unique_lock<std::mutex> Lock() { return std::unique_lock<std::mutex>(mutex_); }
  // With the lock held: mix a voice while it plays (listing it once), or stop mixing it.
  // The voice is not owned and must stay alive while listed.
  void StartVoice(TVoice& voice);
  void StopVoice(TVoice& voice);
  // With the lock held: add (once) or remove another producer; not owned, it must stay
  // alive while added.
  void AddSource(IMixSource& source);
  void RemoveSource(IMixSource& source);

  // Whether the program is in the foreground (the default): in the background only voices
  // marked Background are heard. Any thread.
  void SetForeground(bool foreground) { foreground_.store(foreground); }
  bool Foreground() const { return foreground_.load(); }

  // Voices now being mixed (with the lock held).
  int32_t PlayingVoices() const { return static_cast<int32_t>(voices_.size()); }

 private:
  void RenderLocked(int16_t* out, int32_t frames);
  // The mix into 16-bit samples, kept from clipping.
  void Limit(const float* mix, int16_t* out, int32_t frames);

  std::mutex mutex_;
  std::atomic<bool> foreground_{true};
  std::vector<TVoice*> voices_;       // not owned
  std::vector<IMixSource*> sources_;  // not owned
  std::vector<float> mix_;
  float limiterGain_ = 1.0f;
  std::vector<int16_t> captured_;

  std::mutex openMutex_;  // Acquire/Release, never held while rendering
  int users_ = 0;
  std::unique_ptr<TAudioOutput> output_;
  std::function<std::unique_ptr<TAudioOutput>()> factory_;
};

// The program's mixer, made on first use and never freed before exit.
TMixer& Mixer();

// Linear gain of an attenuation in hundredths of a decibel: 10^(x / 2000), 1.0 for 0 and
// above, 0.0 (silence) for -10000 and below.
float AttenuationGain(int32_t hundredthsOfDb);

}  // namespace vd
