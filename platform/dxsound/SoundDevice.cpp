#include "valdrune/dxsound/SoundDevice.h"

#include <algorithm>
#include <cstring>

#include "valdrune/window/Forms.h"

namespace vd {

namespace {

constexpr const char* kCannotMake = "%s cannot be made";
constexpr const char* kNotMade = "%s not made";
constexpr const char* kCannotInitialize = "%s cannot be initialized";
constexpr int32_t kMinFrequency = 100, kMaxFrequency = 200000;

uint16_t Le16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | p[1] << 8);
}
uint32_t Le32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

[[noreturn]] void CannotMakeBuffer() {
  throw EDirectSoundBufferError(Format(kCannotMake, {"Sound Buffer"}));
}

}  // namespace

// ---------------------------------------------------------------------------------------
// TDirectSound

TDirectSound::~TDirectSound() {
  for (TDirectSoundBuffer* b : buffers_) {
    b->Release();
    b->ds_ = nullptr;
  }
}

void TDirectSound::MarkBuffersLost() {
  auto lock = Mixer().Lock();
  for (TDirectSoundBuffer* b : buffers_) {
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
  Mixer().StopVoice(voice_);
  voice_ = TVoice{};
  data_.reset();
  lost_ = false;
}

void TDirectSoundBuffer::CreateBuffer(const void* format, int32_t formatSize, const void* data,
                                      int32_t size) {
  Release();
  if (!ds_ || !format || formatSize < 16 || !data || size <= 0) CannotMakeBuffer();
  const auto* f = static_cast<const uint8_t*>(format);
  uint16_t tag = Le16(f), channels = Le16(f + 2), align = Le16(f + 12), bits = Le16(f + 14);
  uint32_t rate = Le32(f + 4);
  if (tag != 1 || (channels != 1 && channels != 2) || (bits != 8 && bits != 16) ||
      rate < kMinFrequency || rate > kMaxFrequency || align != channels * (bits / 8))
    CannotMakeBuffer();
  uint32_t frames = static_cast<uint32_t>(size) / align;
  if (frames == 0) CannotMakeBuffer();

  auto d = std::make_shared<TSampleData>();
  d->Channels = channels;
  d->Rate = rate;
  d->Frames = frames;
  d->BytesPerFrame = align;
  size_t count = size_t{frames} * channels;
  d->Samples.resize(count);
  const auto* src = static_cast<const uint8_t*>(data);
  if (bits == 8) {
    for (size_t i = 0; i < count; ++i) d->Samples[i] = static_cast<int16_t>((src[i] - 128) * 256);
  } else {
    for (size_t i = 0; i < count; ++i) d->Samples[i] = static_cast<int16_t>(Le16(src + 2 * i));
  }

  auto lock = Mixer().Lock();
  data_ = std::move(d);
  voice_ = TVoice{};
  voice_.Data = data_;
  UpdateStep();
  UpdateGains();
}

void TDirectSoundBuffer::CopyFrom(TPersistent* source) {
  auto* other = dynamic_cast<TDirectSoundBuffer*>(source);
  if (!other) {
    TPersistent::CopyFrom(source);
    return;
  }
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
  UpdateStep();
  UpdateGains();
}

void TDirectSoundBuffer::CheckMade() const {
  if (!data_) throw EDirectSoundBufferError(Format(kNotMade, {"IDirectSoundBuffer"}));
}

bool TDirectSoundBuffer::Check(int32_t result) {
  LastResult = result;
  if (result == DSERR_BUFFERLOST && ds_) ds_->Owner().Restore();
  return result == DS_OK;
}

void TDirectSoundBuffer::UpdateGains() {
  float g = AttenuationGain(volume_);
  voice_.GainL = g * AttenuationGain(pan_ > 0 ? -pan_ : 0);
  voice_.GainR = g * AttenuationGain(pan_ < 0 ? pan_ : 0);
}

void TDirectSoundBuffer::UpdateStep() {
  uint32_t hz = frequency_ ? static_cast<uint32_t>(frequency_) : data_->Rate;
  voice_.Step = (uint64_t{hz} << 32) / TMixer::Rate;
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
  return static_cast<int32_t>((voice_.Pos >> 32) * data_->BytesPerFrame);
}

void TDirectSoundBuffer::SetPosition(int32_t bytes) {
  CheckMade();
  int32_t r = DS_OK;
  {
    auto lock = Mixer().Lock();
    if (lost_)
      r = DSERR_BUFFERLOST;
    else if (bytes < 0 ||
             static_cast<uint32_t>(bytes) >= data_->Frames * uint32_t{data_->BytesPerFrame})
      r = DSERR_INVALIDPARAM;
    else
      voice_.Pos = uint64_t{static_cast<uint32_t>(bytes) / data_->BytesPerFrame} << 32;
  }
  Check(r);
}

int32_t TDirectSoundBuffer::Frequency() {
  CheckMade();
  return frequency_ ? frequency_ : static_cast<int32_t>(data_->Rate);
}

void TDirectSoundBuffer::SetFrequency(int32_t hertz) {
  CheckMade();
  int32_t r = DS_OK;
  {
    auto lock = Mixer().Lock();
    if (lost_) {
      r = DSERR_BUFFERLOST;
    } else if (hertz != 0 && (hertz < kMinFrequency || hertz > kMaxFrequency)) {
      r = DSERR_INVALIDPARAM;
    } else {
      frequency_ = hertz;
      UpdateStep();
    }
  }
  Check(r);
}

int32_t TDirectSoundBuffer::Pan() {
  CheckMade();
  return pan_;
}

void TDirectSoundBuffer::SetPan(int32_t pan) {
  CheckMade();
  int32_t r = DS_OK;
  {
    auto lock = Mixer().Lock();
    if (lost_) {
      r = DSERR_BUFFERLOST;
    } else if (pan < -10000 || pan > 10000) {
      r = DSERR_INVALIDPARAM;
    } else {
      pan_ = pan;
      UpdateGains();
    }
  }
  Check(r);
}

int32_t TDirectSoundBuffer::Volume() {
  CheckMade();
  return volume_;
}

void TDirectSoundBuffer::SetVolume(int32_t volume) {
  CheckMade();
  int32_t r = DS_OK;
  {
    auto lock = Mixer().Lock();
    if (lost_) {
      r = DSERR_BUFFERLOST;
    } else if (volume < -10000 || volume > 0) {
      r = DSERR_INVALIDPARAM;
    } else {
      volume_ = volume;
      UpdateGains();
    }
  }
  Check(r);
}

int32_t TDirectSoundBuffer::Size() {
  CheckMade();
  return static_cast<int32_t>(data_->Frames * uint32_t{data_->BytesPerFrame});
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
    acquired_ = true;
    dsound_ = std::make_unique<TDirectSound>(*this);
    // Exclusive or normal use of the output is the same thing on this platform.
    initialized_ = true;
  } catch (...) {
    Finalize();
    throw;
  }
  Notify(TDXSoundNotifyType::SoundInitialize);
  calledOnInitialize_ = true;
  OnInitialize(this);
  Restore();
}

void TCustomDXSound::Finalize() {
  if (calledOnInitialize_) {
    calledOnInitialize_ = false;
    OnFinalize(this);
  }
  Notify(TDXSoundNotifyType::SoundFinalize);
  initialized_ = false;
  dsound_.reset();
  if (acquired_) {
    acquired_ = false;
    Mixer().Release();
  }
}

void TCustomDXSound::Restore() {
  if (!initialized_ || restoring_) return;
  restoring_ = true;
  try {
    Notify(TDXSoundNotifyType::SoundRestore);
    OnRestore(this);
  } catch (...) {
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
