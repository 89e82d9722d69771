// SoundDevice: the sound device component (TCustomDXSound, TDXSound), the device object that
// buffers are made on (TDirectSound) and the sound buffers (TDirectSoundBuffer).
//
// Buffers hold 16-bit sample data made from a wave's format record and data (PCM, 8 or
// 16 bits, mono or stereo, any rate; resampled to the mixer's rate as they play). Every
// playing buffer is a voice of the one mixer (Mixer.h). A duplicate shares the sample data
// of its source and plays on its own.
//
// Units: frequency in hertz (0 = the sample's own rate), pan from -10000 (left only) to
// 10000 (right only) and volume from 0 (full) to -10000 (silent), both in hundredths of a
// decibel of attenuation; positions in bytes of the original format.
//
// Failures of buffer calls are kept in LastResult and not raised, as the sound list
// expects; a call on a buffer that holds no sample data raises EDirectSoundBufferError
// "IDirectSoundBuffer not made". A call that fails because the buffer was lost makes the
// device restore (see TCustomDXSound::Restore).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "valdrune/audio/Mixer.h"
#include "valdrune/object/Classes.h"
#include "valdrune/window/Forms.h"

namespace vd {

class TCustomDXSound;
class TDirectSoundBuffer;

enum class TDXSoundOption { soGlobalFocus, soStickyFocus, soExclusive };
using TDXSoundOptions = TSet<TDXSoundOption>;

// What the device tells the sound lists entered with it.
enum class TDXSoundNotifyType {
  SoundDestroying = 0,    // the device is being destroyed
  SoundInitializing = 1,  // about to initialise
  SoundInitialize = 2,    // initialised: buffers can be made
  SoundFinalize = 3,      // being finalised: buffers must go
  SoundRestore = 4,       // buffers must be rebuilt (after every initialisation too)
};

// A component bound to a sound device.
class IDXSoundNotify {
 public:
  virtual void DXSoundNotify(TCustomDXSound& sender, TDXSoundNotifyType type) = 0;

 protected:
  ~IDXSoundNotify() = default;
};

// Results of buffer calls, as kept in LastResult.
inline constexpr int32_t DS_OK = 0;
inline constexpr int32_t DSERR_INVALIDPARAM = static_cast<int32_t>(0x80070057u);
inline constexpr int32_t DSERR_BUFFERLOST = static_cast<int32_t>(0x88780096u);

// The opened sound device on which buffers are made; exists while the device component is
// initialised. It knows its buffers so that it can mark them lost and, when it goes,
// leave none pointing at it.
class TDirectSound {
 public:
  explicit TDirectSound(TCustomDXSound& owner) : owner_(&owner) {}
  // Empties every buffer still made on it.
  ~TDirectSound();
  TDirectSound(const TDirectSound&) = delete;
  TDirectSound& operator=(const TDirectSound&) = delete;

  TCustomDXSound& Owner() const { return *owner_; }
  // What the platform does when the output loses its buffers (the device went away):
  // they stop, and calls on them answer DSERR_BUFFERLOST until they are made again.
  void MarkBuffersLost();

 private:
  friend class TDirectSoundBuffer;
  TCustomDXSound* owner_;
  std::vector<TDirectSoundBuffer*> buffers_;  // not owned
};

class TDirectSoundBuffer : public TPersistent {
 public:
  VD_CLASS(TDirectSoundBuffer)

  // An empty buffer object on `ds` (not owned; must outlive the buffer or empty it).
  explicit TDirectSoundBuffer(TDirectSound& ds);
  ~TDirectSoundBuffer() override;
  TDirectSoundBuffer(const TDirectSoundBuffer&) = delete;
  TDirectSoundBuffer& operator=(const TDirectSoundBuffer&) = delete;

  // Makes the sample data from a wave format record and `size` bytes of data, releasing
  // what the buffer held. Raises EDirectSoundBufferError "Sound Buffer cannot be made" for
  // a format other than PCM 8/16-bit mono/stereo at 100..200000 Hz with a consistent
  // block alignment, or for data shorter than one frame.
  void CreateBuffer(const void* format, int32_t formatSize, const void* data, int32_t size);
  // Makes this buffer a duplicate of another TDirectSoundBuffer: it shares the sample data,
  // starts stopped at position 0 with the other's frequency, pan and volume. Raises
  // "IDirectSoundBuffer not made" when the other holds none; other classes as TPersistent.
  void CopyFrom(TPersistent* source) override;
  // Drops the sample data (the buffer object stays, empty).
  void Release();
  // True while the buffer holds sample data.
  bool IsMade() const { return data_ != nullptr; }
  // True once the buffer was lost, until it is made again.
  bool Lost() const { return lost_; }

  // Every call below raises "IDirectSoundBuffer not made" on an empty buffer.
  void Stop();
  // Plays from the position, once or looping.
  void Play(bool loop = false);
  // True while playing or looping.
  bool Playing();
  // The play position in bytes of the original format; a position outside the data, and
  // the setters' out-of-range values, leave LastResult DSERR_INVALIDPARAM and change
  // nothing; on a lost buffer DSERR_BUFFERLOST.
  int32_t Position();
  void SetPosition(int32_t bytes);
  // Playback rate in hertz (100 to 200000); 0 means the data's own rate.
  int32_t Frequency();
  void SetFrequency(int32_t hertz);
  // Balance in hundredths of a decibel, -10000 (left only) to 10000 (right only).
  int32_t Pan();
  void SetPan(int32_t pan);
  // Attenuation in hundredths of a decibel, -10000 (silent) to 0 (full).
  int32_t Volume();
  void SetVolume(int32_t volume);
  // Bytes of sample data in the original format.
  int32_t Size();

  // The device the buffer was made on (not owned).
  TDirectSound* DSound() const { return ds_; }
  // The result of the last call (DS_OK, DSERR_INVALIDPARAM, DSERR_BUFFERLOST).
  int32_t LastResult = DS_OK;

 private:
  friend class TDirectSound;
  void CheckMade() const;
  // True when the device's options keep the buffer heard while the program is not in front.
  bool HeardInBackground() const;
  // Keeps the result; a lost buffer makes the device restore.
  bool Check(int32_t result);
  // A setting's change: under the mixer's lock, DSERR_BUFFERLOST when the buffer is lost,
  // DSERR_INVALIDPARAM when `valid` answers false, else `store` runs; the result is
  // checked once the lock is let go.
  void Change(const std::function<bool()>& valid, const std::function<void()>& store);
  void UpdateGains();
  void UpdateStep();

  TDirectSound* ds_;
  std::shared_ptr<const TSampleData> data_;
  TVoice voice_;
  int32_t frequency_ = 0, pan_ = 0, volume_ = 0;
  bool lost_ = false;
};

// The sound device component. Sound lists enter themselves with RegisterNotifyEvent and
// are told of every change, the last entered first.
class TCustomDXSound : public TComponent {
 public:
  VD_CLASS(TCustomDXSound)

  // A device not initialised, with no lists entered.
  explicit TCustomDXSound(TComponent* owner);
  // Finalises, then tells every list that the device is being destroyed.
  ~TCustomDXSound() override;

  // Finalises, then opens the sound output and tells the lists (SoundInitializing,
  // SoundInitialize), raising OnInitializing and OnInitialize, then restores. Raises
  // EDXSoundError "Form not found" when no form owns the component, EDirectSoundError
  // "DirectSound cannot be initialized" when no audio driver starts, and EDXSoundError
  // "Primary Buffer cannot be made" when no output opens (the silent fallback included).
  void Initialize();
  // Raises OnFinalize (when OnInitialize was raised), tells the lists (SoundFinalize) and
  // closes the output.
  void Finalize();
  // Tells the lists to rebuild their buffers (SoundRestore) and raises OnRestore; does
  // nothing while already restoring.
  void Restore();
  // True from a successful Initialize until Finalize.
  bool Initialized() const { return initialized_; }
  // The device buffers are made on; nullptr while not initialised.
  TDirectSound* DSound() const { return dsound_.get(); }

  // Stored only: the focus and exclusive-mode options of the platform's sound layer.
  TDXSoundOptions Options() const { return options_; }
  void SetOptions(TDXSoundOptions options) { options_ = options; }
  // Initialise as soon as the stored settings are read.
  bool AutoInitialize = false;

  // Run by Initialize (before and after the output opens), Finalize and Restore.
  TNotifyEvent OnInitializing, OnInitialize, OnFinalize, OnRestore;

  // Enters a list: an initialised device sends it SoundInitialize, then SoundRestore.
  void RegisterNotifyEvent(IDXSoundNotify* target);
  // Withdraws a list: an initialised device sends it SoundFinalize first.
  void UnRegisterNotifyEvent(IDXSoundNotify* target);

  // Initialises when AutoInitialize is set; errors pass on.
  void Loaded() override;

 private:
  void Notify(TDXSoundNotifyType type);

  // Follows the application's focus while initialised: the mixer mutes the buffers that
  // have no focus option whenever the program is not the active one.
  class TFocusWatch : public IIdleHandler {
   public:
    void Idle() override {}
    uint32_t IdleDue(uint32_t) const override { return UINT32_MAX; }
    void ActiveChanged(bool active) override { Mixer().SetForeground(active); }
  };

  std::vector<IDXSoundNotify*> lists_;  // not owned
  TFocusWatch focus_;
  bool watchingFocus_ = false;
  std::unique_ptr<TDirectSound> dsound_;
  TDXSoundOptions options_;
  bool initialized_ = false;
  bool acquired_ = false;
  bool calledOnInitialize_ = false;
  bool restoring_ = false;
};

// The sound device as stored settings place it on a form.
class TDXSound : public TCustomDXSound {
 public:
  VD_CLASS(TDXSound)
  using TCustomDXSound::TCustomDXSound;
};

}  // namespace vd
