/*
 * Keeps sound buffers as voices of the shared mixer, under a device component that opens and
 * closes the output. Initialize acquires the mixer, creates the TDirectSound on which buffers are
 * made, then notifies the registered lists and restores; Finalize undoes this. CreateBuffer
 * converts wave data to 16-bit samples at the mixer's rate, and the setters then only alter the
 * voice's step, gains and position under the mixer lock. When a call finds its buffer lost, Check
 * asks the device to restore, which tells the lists to rebuild.
 */
#include "valdrune/dxsound/SoundDevice.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "valdrune/audio/Resampler.h"
#include "valdrune/dxsound/WaveFormat.h"
#include "valdrune/window/Forms.h"

namespace vd {

namespace {

constexpr const char* kCannotMake = "%s cannot be made";
constexpr const char* kNotMade = "%s not made";
constexpr const char* kCannotInitialize = "%s cannot be initialized";
constexpr int32_t kMinFrequency = 100, kMaxFrequency = 200000;

[[noreturn]] void CannotMakeBuffer() {
  throw EDirectSoundBufferError(Format(kCannotMake, {"Sound Buffer"}));
}

}  // namespace

// ---------------------------------------------------------------------------------------
// TDirectSound

TDirectSound::~TDirectSound() {
  // Clearing ds_ keeps a buffer that outlives the device from searching this destroyed list later.
  // Release leaves buffers_ alone, so the loop may call it.
  for (TDirectSoundBuffer* b : buffers_) {
    b->Release();
    b->ds_ = nullptr;
  }
}

void TDirectSound::MarkBuffersLost() {
  auto lock = Mixer().Lock();
  for (TDirectSoundBuffer* b : buffers_) {
    // Empty buffers have nothing to lose. The others keep data_, so later calls pass CheckMade and
    // reach the lost_ test instead of raising.
    if (!b->data_) continue;
    b->lost_ = true;
    b->voice_.Playing = false;
    Mixer().StopVoice(b->voice_);
  }
}

// ---------------------------------------------------------------------------------------
// TDirectSoundBuffer

const TClassInfo& TDirectSoundBuffer::StaticClass() {
  static const TClassInfo info =
      TClassBuilder<TDirectSoundBuffer>("TDirectSoundBuffer", &TPersistent::StaticClass()).Build();
  return info;
}

TDirectSoundBuffer::TDirectSoundBuffer(TDirectSound& ds) : ds_(&ds) {
  ds.buffers_.push_back(this);
}

TDirectSoundBuffer::~TDirectSoundBuffer() {
  Release();
  if (ds_) ds_->buffers_.erase(std::find(ds_->buffers_.begin(), ds_->buffers_.end(), this));
}

void TDirectSoundBuffer::Release() {
  auto lock = Mixer().Lock();
  // The voice leaves the mixer before its contents and samples are dropped. frequency_, pan_ and
  // volume_ stay, so a buffer made again after a loss sounds with the settings it had.
  Mixer().StopVoice(voice_);
  voice_ = TVoice{};
  data_.reset();
  lost_ = false;
}

void TDirectSoundBuffer::CreateBuffer(const void* format, int32_t formatSize, const void* data,
                                      int32_t size) {
  // The old contents go before the checks, so a refused format or size leaves the buffer empty.
  Release();
  TWaveFormatInfo info;
  if (!ds_ || !data || size <= 0 || !ParseWaveFormat(format, formatSize, info).empty())
    CannotMakeBuffer();
  // An accepted format has a BlockAlign of at least 1, so the division is defined. A trailing
  // partial frame is dropped: 10 bytes at 4 bytes a frame give 2 frames.
  uint32_t frames = static_cast<uint32_t>(size) / info.BlockAlign;
  if (frames == 0) CannotMakeBuffer();

  // Converted once, here: the mixer then plays at its own rate with a plain copy.
  uint16_t channels = 0;
  std::vector<float> decoded = DecodeWaveData(info, data, frames, channels);
  if (info.Rate != TMixer::Rate)
    decoded = ResampleBandLimited(decoded.data(), frames, channels, info.Rate, TMixer::Rate);
  auto d = std::make_shared<TSampleData>();
  d->Channels = channels;
  d->Rate = TMixer::Rate;
  // Resampling changes the number of frames, so it is counted from the result. The source's own
  // figures are kept beside it because positions and sizes are given in bytes of the original
  // data.
  d->Frames = static_cast<uint32_t>(decoded.size() / channels);
  d->SourceRate = info.Rate;
  d->SourceFrames = frames;
  d->BytesPerFrame = info.BlockAlign;
  d->Samples.resize(decoded.size());
  // A band-limited resampler can overshoot full scale; without the clamp, narrowing to 16 bits
  // would wrap a loud peak to the opposite sign.
  for (size_t i = 0; i < decoded.size(); ++i)
    d->Samples[i] = static_cast<int16_t>(std::lround(std::clamp(decoded[i], -32768.0f, 32767.0f)));

  auto lock = Mixer().Lock();
  data_ = std::move(d);
  voice_ = TVoice{};
  voice_.Data = data_;
  voice_.Background = HeardInBackground();
  UpdateStep();
  UpdateGains();
}

void TDirectSoundBuffer::CopyFrom(TPersistent* source) {
  auto* other = dynamic_cast<TDirectSoundBuffer*>(source);
  if (!other) {
    TPersistent::CopyFrom(source);
    return;
  }
  // Copying onto itself must stop here, as the Release below would drop the very samples to be
  // shared. The other checks also come before Release, so a refused copy leaves this buffer as it
  // was.
  if (other == this) return;
  other->CheckMade();
  if (!ds_) CannotMakeBuffer();
  Release();
  auto lock = Mixer().Lock();
  data_ = other->data_;
  frequency_ = other->frequency_;
  pan_ = other->pan_;
  volume_ = other->volume_;
  voice_ = TVoice{};
  voice_.Data = data_;
  voice_.Background = HeardInBackground();
  UpdateStep();
  UpdateGains();
}

// Asked only when a buffer is made or copied, so a later change of Options reaches a buffer once
// it is made again. ds_ must not be null; both callers check it first.
bool TDirectSoundBuffer::HeardInBackground() const {
  // Sticky focus differs from global focus only towards programs that use the same sound
  // system; with one mixer per program both keep the buffer audible.
  TDXSoundOptions o = ds_->Owner().Options();
  return o.Contains(TDXSoundOption::soStickyFocus) || o.Contains(TDXSoundOption::soGlobalFocus);
}

void TDirectSoundBuffer::CheckMade() const {
  if (!data_) throw EDirectSoundBufferError(Format(kNotMade, {"IDirectSoundBuffer"}));
}

// A lost buffer triggers a restore, but the failed call is not repeated: a Play that finds the
// buffer lost does not start it afterwards.
bool TDirectSoundBuffer::Check(int32_t result) {
  LastResult = result;
  if (result == DSERR_BUFFERLOST && ds_) ds_->Owner().Restore();
  return result == DS_OK;
}

// Pan only attenuates the far side: at pan -600 the left keeps the volume gain and the right is
// lowered by a further 6 dB.
void TDirectSoundBuffer::UpdateGains() {
  float g = AttenuationGain(volume_);
  voice_.GainL = g * AttenuationGain(pan_ > 0 ? -pan_ : 0);
  voice_.GainR = g * AttenuationGain(pan_ < 0 ? pan_ : 0);
}

void TDirectSoundBuffer::UpdateStep() {
  // The samples are at the mixer's rate already: the step is the wanted rate against the
  // original one, exactly 1 unless the frequency was changed.
  uint32_t hz = frequency_ ? static_cast<uint32_t>(frequency_) : data_->SourceRate;
  // The step is a 32.32 fixed-point count of frames: a 22050 Hz sample set to 44100 Hz gives 2 <<
  // 32, double speed, and 11025 Hz gives half speed.
  voice_.Step = (uint64_t{hz} << 32) / data_->SourceRate;
}

void TDirectSoundBuffer::Stop() {
  CheckMade();
  auto lock = Mixer().Lock();
  voice_.Playing = false;
  Mixer().StopVoice(voice_);
  LastResult = DS_OK;
}

void TDirectSoundBuffer::Play(bool loop) {
  CheckMade();
  int32_t r = DS_OK;
  {
    auto lock = Mixer().Lock();
    if (lost_) {
      r = DSERR_BUFFERLOST;
    } else {
      voice_.Looping = loop;
      voice_.Playing = true;
      Mixer().StartVoice(voice_);
    }
  }
  Check(r);  // outside the lock: a restore rebuilds buffers
}

bool TDirectSoundBuffer::Playing() {
  CheckMade();
  auto lock = Mixer().Lock();
  return voice_.Playing;
}

int32_t TDirectSoundBuffer::Position() {
  CheckMade();
  auto lock = Mixer().Lock();
  // Pos counts mixer-rate frames in its upper 32 bits. If the mixer ran at twice the source rate,
  // frame 1000 would be source frame 500, or byte 2000 at 4 bytes a frame. The limit keeps the
  // answer within the data's size.
  uint64_t f = (voice_.Pos >> 32) * data_->SourceRate / data_->Rate;
  return static_cast<int32_t>(std::min<uint64_t>(f, data_->SourceFrames) * data_->BytesPerFrame);
}

void TDirectSoundBuffer::Change(const std::function<bool()>& valid,
                                const std::function<void()>& store) {
  CheckMade();
  int32_t r = DS_OK;
  {
    auto lock = Mixer().Lock();
    if (lost_)
      r = DSERR_BUFFERLOST;
    else if (!valid())
      r = DSERR_INVALIDPARAM;
    else
      store();
  }
  Check(r);
}

void TDirectSoundBuffer::SetPosition(int32_t bytes) {
  Change(
      [&] {
        return bytes >= 0 &&
               static_cast<uint32_t>(bytes) < data_->SourceFrames * uint32_t{data_->BytesPerFrame};
      },
      [&] {
        // Dividing first rounds down to a whole frame, so byte 7 at 4 bytes a frame seeks to
        // source frame 1. The shift leaves the fraction of Pos at zero.
        voice_.Pos = (uint64_t{static_cast<uint32_t>(bytes) / data_->BytesPerFrame} * data_->Rate /
                      data_->SourceRate)
                     << 32;
      });
}

int32_t TDirectSoundBuffer::Frequency() {
  CheckMade();
  return frequency_ ? frequency_ : static_cast<int32_t>(data_->SourceRate);
}

void TDirectSoundBuffer::SetFrequency(int32_t hertz) {
  Change([&] { return hertz == 0 || (hertz >= kMinFrequency && hertz <= kMaxFrequency); },
         [&] {
           frequency_ = hertz;
           UpdateStep();
         });
}

int32_t TDirectSoundBuffer::Pan() {
  CheckMade();
  return pan_;
}

void TDirectSoundBuffer::SetPan(int32_t pan) {
  Change([&] { return pan >= -10000 && pan <= 10000; },
         [&] {
           pan_ = pan;
           UpdateGains();
         });
}

int32_t TDirectSoundBuffer::Volume() {
  CheckMade();
  return volume_;
}

void TDirectSoundBuffer::SetVolume(int32_t volume) {
  Change([&] { return volume >= -10000 && volume <= 0; },
         [&] {
           volume_ = volume;
           UpdateGains();
         });
}

int32_t TDirectSoundBuffer::Size() {
  CheckMade();
  return static_cast<int32_t>(data_->SourceFrames * uint32_t{data_->BytesPerFrame});
}

// ---------------------------------------------------------------------------------------
// TCustomDXSound

const TClassInfo& TCustomDXSound::StaticClass() {
  static const TClassInfo info =
      TClassBuilder<TCustomDXSound>("TCustomDXSound", &TComponent::StaticClass()).Build();
  return info;
}

const TClassInfo& TDXSound::StaticClass() {
  static const TClassInfo info =
      TClassBuilder<TDXSound>("TDXSound", &TCustomDXSound::StaticClass())
          .Creatable()
          .Bool("AutoInitialize", &TDXSound::AutoInitialize)
          .Set("Options", {"soGlobalFocus", "soStickyFocus", "soExclusive"}, &TDXSound::Options,
               &TDXSound::SetOptions)
          .Event("OnFinalize", &TDXSound::OnFinalize)
          .Event("OnInitialize", &TDXSound::OnInitialize)
          .Event("OnInitializing", &TDXSound::OnInitializing)
          .Event("OnRestore", &TDXSound::OnRestore)
          .Build();
  return info;
}

TCustomDXSound::TCustomDXSound(TComponent* owner) : TComponent(owner) {}

TCustomDXSound::~TCustomDXSound() {
  Finalize();
  Notify(TDXSoundNotifyType::SoundDestroying);
}

void TCustomDXSound::Notify(TDXSoundNotifyType type) {
  // From the last entered to the first; a list may withdraw itself (or another) on the way.
  std::vector<IDXSoundNotify*> targets = lists_;
  for (auto it = targets.rbegin(); it != targets.rend(); ++it)
    if (std::find(lists_.begin(), lists_.end(), *it) != lists_.end())
      (*it)->DXSoundNotify(*this, type);
}

void TCustomDXSound::RegisterNotifyEvent(IDXSoundNotify* target) {
  if (!target || std::find(lists_.begin(), lists_.end(), target) != lists_.end()) return;
  lists_.push_back(target);
  if (initialized_) {
    target->DXSoundNotify(*this, TDXSoundNotifyType::SoundInitialize);
    target->DXSoundNotify(*this, TDXSoundNotifyType::SoundRestore);
  }
}

void TCustomDXSound::UnRegisterNotifyEvent(IDXSoundNotify* target) {
  auto it = std::find(lists_.begin(), lists_.end(), target);
  if (it == lists_.end()) return;
  if (initialized_) target->DXSoundNotify(*this, TDXSoundNotifyType::SoundFinalize);
  // Looked up again: the notice may have changed the list.
  it = std::find(lists_.begin(), lists_.end(), target);
  if (it != lists_.end()) lists_.erase(it);
}

void TCustomDXSound::Initialize() {
  Finalize();
  if (!GetOwnerForm(this)) throw EDXSoundError("Form not found");
  Notify(TDXSoundNotifyType::SoundInitializing);
  OnInitializing(this);
  try {
    // The output stands for the sound library, its device and the primary buffer.
    switch (Mixer().Acquire()) {
      case TAudioOpenResult::Ok:
        break;
      case TAudioOpenResult::NoDriver:
        throw EDirectSoundError(Format(kCannotInitialize, {"DirectSound"}));
      case TAudioOpenResult::NoDevice:
        throw EDXSoundError(Format(kCannotMake, {"Primary Buffer"}));
    }
    // acquired_ and watchingFocus_ are each set right after their step succeeds, so the Finalize
    // in the catch block undoes just what was done.
    acquired_ = true;
    dsound_ = std::make_unique<TDirectSound>(*this);
    // Buffers without a focus option fall silent while another program is in front.
    Mixer().SetForeground(Application().Active());
    Application().AddIdleHandler(&focus_);
    watchingFocus_ = true;
    // Exclusive or normal use of the output is the same thing on this platform.
    initialized_ = true;
  } catch (...) {
    Finalize();
    throw;
  }
  Notify(TDXSoundNotifyType::SoundInitialize);
  // Set before the handler runs, so OnFinalize still follows later if OnInitialize raises.
  calledOnInitialize_ = true;
  OnInitialize(this);
  Restore();
}

void TCustomDXSound::Finalize() {
  if (calledOnInitialize_) {
    calledOnInitialize_ = false;
    OnFinalize(this);
  }
  // Sent even when nothing was initialised, as Initialize itself begins by coming through here. An
  // initialised device still has dsound_ at this point, so lists can free their buffers; those
  // left over are emptied by the reset, before the mixer is released.
  Notify(TDXSoundNotifyType::SoundFinalize);
  initialized_ = false;
  dsound_.reset();
  if (watchingFocus_) {
    watchingFocus_ = false;
    Application().RemoveIdleHandler(&focus_);
    Mixer().SetForeground(true);
  }
  if (acquired_) {
    acquired_ = false;
    Mixer().Release();
  }
}

void TCustomDXSound::Restore() {
  // A lost buffer met during a restore calls back in here through Check; restoring_ stops that
  // from recursing.
  if (!initialized_ || restoring_) return;
  restoring_ = true;
  try {
    Notify(TDXSoundNotifyType::SoundRestore);
    OnRestore(this);
  } catch (...) {
    // If the flag stayed set, one failed rebuild would block every later restore.
    restoring_ = false;
    throw;
  }
  restoring_ = false;
}

void TCustomDXSound::Loaded() {
  TComponent::Loaded();
  if (AutoInitialize) Initialize();
}

}  // namespace vd
