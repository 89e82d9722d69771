#include "valdrune/audio/Mixer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <thread>
#include <utility>

#include "valdrune/backend/Backend.h"

namespace vd {

namespace {

constexpr int32_t kChunk = 1024;  // frames mixed per pass
constexpr size_t kCaptureLimit = size_t{TMixer::Rate} * TMixer::Channels * 60;
constexpr uint64_t kOne = uint64_t{1} << 32;
// The limiter's ceiling, a little under full scale (-0.2 dBFS), and its release: the gain
// rises by this factor per frame (40 dB a second) until it is 1 again.
constexpr float kLimiterCeiling = 32000.0f;
const float kLimiterRelease = std::pow(10.0f, 2.0f / TMixer::Rate);

// Mixes `frames` output frames of one voice into `mix`; clears Playing when a voice that
// does not loop runs out.
void MixVoice(TVoice& v, float* mix, int32_t frames, bool muted) {
  const TSampleData& d = *v.Data;
  if (d.Frames == 0) {
    v.Playing = false;
    return;
  }
  const uint64_t end = uint64_t{d.Frames} << 32;
  const int16_t* s = d.Samples.data();
  const bool stereo = d.Channels == 2;
  const float gl = muted ? 0.0f : v.GainL, gr = muted ? 0.0f : v.GainR;
  int32_t i = 0;
  while (i < frames) {
    if (v.Pos >= end) {
      if (!v.Looping) {
        v.Playing = false;
        return;
      }
      v.Pos %= end;
    }
    // Output frames until the position passes the end of the data.
    int64_t n = static_cast<int64_t>((end - v.Pos + v.Step - 1) / v.Step);
    n = std::min<int64_t>(n, frames - i);
    float* m = mix + 2 * i;
    if (v.Step == kOne && (v.Pos & (kOne - 1)) == 0) {
      // Same rate: a plain scaled copy.
      uint32_t f = static_cast<uint32_t>(v.Pos >> 32);
      if (stereo) {
        const int16_t* p = s + 2 * size_t{f};
        for (int64_t k = 0; k < n; ++k) {
          m[2 * k] += p[2 * k] * gl;
          m[2 * k + 1] += p[2 * k + 1] * gr;
        }
      } else {
        const int16_t* p = s + f;
        for (int64_t k = 0; k < n; ++k) {
          m[2 * k] += p[k] * gl;
          m[2 * k + 1] += p[k] * gr;
        }
      }
      v.Pos += static_cast<uint64_t>(n) << 32;
    } else {
      // Another rate: linear interpolation; past the last frame comes the first one when
      // looping, else the last one again.
      for (int64_t k = 0; k < n; ++k) {
        uint32_t f = static_cast<uint32_t>(v.Pos >> 32);
        uint32_t g = f + 1 < d.Frames ? f + 1 : (v.Looping ? 0 : f);
        float t = static_cast<float>(v.Pos & (kOne - 1)) * (1.0f / 4294967296.0f);
        if (stereo) {
          float l = s[2 * f] + (s[2 * g] - s[2 * f]) * t;
          float r = s[2 * f + 1] + (s[2 * g + 1] - s[2 * f + 1]) * t;
          m[2 * k] += l * gl;
          m[2 * k + 1] += r * gr;
        } else {
          float x = s[f] + (s[g] - s[f]) * t;
          m[2 * k] += x * gl;
          m[2 * k + 1] += x * gr;
        }
        v.Pos += v.Step;
      }
    }
    i += static_cast<int32_t>(n);
    // A sound that does not loop has ended as soon as its last frame is out.
    if (v.Pos >= end && !v.Looping) {
      v.Playing = false;
      return;
    }
  }
}

}  // namespace

float AttenuationGain(int32_t hundredthsOfDb) {
  if (hundredthsOfDb >= 0) return 1.0f;
  if (hundredthsOfDb <= -10000) return 0.0f;
  return std::pow(10.0f, static_cast<float>(hundredthsOfDb) / 2000.0f);
}

TMixer::TMixer() : mix_(size_t{kChunk} * Channels) {}

TMixer::~TMixer() {
  if (output_) output_->Close();
}

TMixer& Mixer() {
  static TMixer mixer;
  return mixer;
}

TAudioOpenResult TMixer::Acquire() {
  std::lock_guard<std::mutex> g(openMutex_);
  if (users_ > 0) {
    ++users_;
    return TAudioOpenResult::Ok;
  }
  std::unique_ptr<TAudioOutput> out = factory_ ? factory_() : Backend().OpenAudioOutput();
  TAudioOpenResult r = out->Open(*this);
  if (r != TAudioOpenResult::Ok) return r;
  output_ = std::move(out);
  users_ = 1;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    limiterGain_ = 1.0f;  // a new output starts at full gain
  }
  return r;
}

void TMixer::Release() {
  std::unique_ptr<TAudioOutput> closing;
  {
    std::lock_guard<std::mutex> g(openMutex_);
    if (users_ == 0 || --users_ > 0) return;
    closing = std::move(output_);
  }
  closing->Close();
}

bool TMixer::IsOpen() const {
  return output_ != nullptr;
}

bool TMixer::Offline() const {
  return !output_ || output_->Offline();
}

void TMixer::SetOutputFactory(std::function<std::unique_ptr<TAudioOutput>()> factory) {
  std::lock_guard<std::mutex> g(openMutex_);
  factory_ = std::move(factory);
}

void TMixer::Render(int16_t* out, int32_t frames) {
  std::lock_guard<std::mutex> g(mutex_);
  RenderLocked(out, frames);
}

void TMixer::RenderLocked(int16_t* out, int32_t frames) {
  while (frames > 0) {
    int32_t n = std::min(frames, kChunk);
    float* mix = mix_.data();
    std::fill_n(mix, size_t(n) * Channels, 0.0f);
    const bool background = !foreground_.load(std::memory_order_relaxed);
    for (size_t i = 0; i < voices_.size();) {
      TVoice& v = *voices_[i];
      MixVoice(v, mix, n, background && !v.Background);
      if (v.Playing) {
        ++i;
      } else {  // ran out: no longer listed
        v.Listed = false;
        voices_[i] = voices_.back();
        voices_.pop_back();
      }
    }
    for (IMixSource* s : sources_) s->MixInto(mix, n);
    Limit(mix, out, n);
    out += n * Channels;
    frames -= n;
  }
}

void TMixer::Limit(const float* mix, int16_t* out, int32_t frames) {
  // A peak limiter without delay: a frame that would go past the ceiling lowers the gain of
  // both channels at once to just fit, and the gain comes back to 1 at 40 dB a second. A
  // mix that stays under the ceiling passes unchanged.
  float g = limiterGain_;
  for (int32_t k = 0; k < frames; ++k) {
    const float l = mix[2 * k], r = mix[2 * k + 1];
    g = std::min(1.0f, g * kLimiterRelease);
    const float peak = std::max(std::abs(l), std::abs(r));
    if (peak * g > kLimiterCeiling) g = kLimiterCeiling / peak;
    const float yl = l * g, yr = r * g;
    out[2 * k] = static_cast<int16_t>(yl + (yl >= 0 ? 0.5f : -0.5f));
    out[2 * k + 1] = static_cast<int16_t>(yr + (yr >= 0 ? 0.5f : -0.5f));
  }
  limiterGain_ = g;
}

void TMixer::Sleep(uint32_t ms) {
  if (!Offline()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    return;
  }
  // An offline clock stands still unless moved: the wait passes on it too.
  if (output_) output_->Waited(ms);
  int32_t frames = static_cast<int32_t>(uint64_t{ms} * Rate / 1000);
  std::lock_guard<std::mutex> g(mutex_);
  size_t at = captured_.size();
  captured_.resize(at + size_t(frames) * Channels);
  RenderLocked(captured_.data() + at, frames);
  if (captured_.size() > kCaptureLimit)
    captured_.erase(captured_.begin(), captured_.end() - static_cast<ptrdiff_t>(kCaptureLimit));
}

std::vector<int16_t> TMixer::TakeCaptured() {
  std::lock_guard<std::mutex> g(mutex_);
  return std::exchange(captured_, {});
}

void TMixer::StartVoice(TVoice& voice) {
  if (voice.Listed) return;
  voice.Listed = true;
  voices_.push_back(&voice);
}

void TMixer::StopVoice(TVoice& voice) {
  if (!voice.Listed) return;
  voice.Listed = false;
  voices_.erase(std::find(voices_.begin(), voices_.end(), &voice));
}

void TMixer::AddSource(IMixSource& source) {
  if (std::find(sources_.begin(), sources_.end(), &source) == sources_.end())
    sources_.push_back(&source);
}

void TMixer::RemoveSource(IMixSource& source) {
  sources_.erase(std::remove(sources_.begin(), sources_.end(), &source), sources_.end());
}

}  // namespace vd
