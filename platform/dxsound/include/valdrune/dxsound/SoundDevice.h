// SoundDevice: the sound device component (TCustomDXSound, TDXSound), the device object that
// buffers are made on (TDirectSound) and the sound buffers (TDirectSoundBuffer).
//
// Buffers hold 16-bit mono or stereo sample data made from a wave's format record and data
// (the formats WaveFormat.h reads; converted to the mixer's rate once, when made). Every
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

// soGlobalFocus, soStickyFocus: buffers made while one is set stay heard while the program
// is not the active one (the two are the same here); soExclusive: stored only.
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
  // Told of the device's change `type`; it may withdraw itself (or another) from here.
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
  // A device object of `owner` (not owned), with no buffers; the component makes its own
  // when it initialises.
  explicit TDirectSound(TCustomDXSound& owner) : owner_(&owner) {}
  // Empties every buffer still made on it and detaches them: their DSound() becomes
  // nullptr, and making them again raises "Sound Buffer cannot be made".
  ~TDirectSound();
  TDirectSound(const TDirectSound&) = delete;
  TDirectSound& operator=(const TDirectSound&) = delete;

  // The device component that made it.
  TCustomDXSound& Owner() const { return *owner_; }
  // What the platform does when the output loses its buffers (the device went away):
  // they stop, and calls on them answer DSERR_BUFFERLOST until they are made again.
  void MarkBuffersLost();

 private:
  friend class TDirectSoundBuffer;
  TCustomDXSound* owner_;
  std::vector<TDirectSoundBuffer*> buffers_;  // not owned
};

// A sound buffer made on a TDirectSound: sample data, played as one voice of the mixer.
class TDirectSoundBuffer : public TPersistent {
 public:
  VD_CLASS(TDirectSoundBuffer)

  // An empty buffer object on `ds` (not owned; must outlive the buffer or empty it).
  explicit TDirectSoundBuffer(TDirectSound& ds);
  // Stops and drops the sample data (shared data lives on in the duplicates).
  ~TDirectSoundBuffer() override;
  TDirectSoundBuffer(const TDirectSoundBuffer&) = delete;
  TDirectSoundBuffer& operator=(const TDirectSoundBuffer&) = delete;

  // Makes the sample data from a wave format record and `size` bytes of data (whole frames
  // only), releasing what the buffer held; the buffer starts stopped at position 0 with its
  // frequency, pan and volume kept. Raises EDirectSoundBufferError "Sound Buffer cannot be
  // made" for a format WaveFormat.h does not play, no data or data shorter than one frame,
  // or a buffer whose device has gone; it is then empty.
  void CreateBuffer(const void* format, int32_t formatSize, const void* data, int32_t size);
  // Makes this buffer a duplicate of another TDirectSoundBuffer: it shares the sample data,
  // starts stopped at position 0 with the other's frequency, pan and volume, not lost.
  // Raises "IDirectSoundBuffer not made" when the other holds none, "Sound Buffer cannot be
  // made" when this buffer's device has gone; other classes as TPersistent.
  void CopyFrom(TPersistent* source) override;
  // Stops and drops the sample data, clearing Lost (the buffer object stays, empty).
  void Release();
  // True while the buffer holds sample data.
  bool IsMade() const { return data_ != nullptr; }
  // True once the buffer was lost, until it is made again.
  bool Lost() const { return lost_; }

  // Every call below raises "IDirectSoundBuffer not made" on an empty buffer. Stop keeps
  // the position and sets LastResult DS_OK.
  void Stop();
  // Plays from the position, once or looping (on a playing buffer: switches looping); a
  // buffer that played to its end stays there, so set the position first. On a lost buffer
  // LastResult is DSERR_BUFFERLOST and the device restores.
  void Play(bool loop = false);
  // True while playing or looping.
  bool Playing();
  // The play position in bytes of the original format, on a frame boundary (Size() once
  // played to the end). The setters below: a position outside 0..Size()-1 and out-of-range
  // values leave LastResult DSERR_INVALIDPARAM and change nothing; on a lost buffer
  // DSERR_BUFFERLOST (and the device restores); else DS_OK.
  int32_t Position();
  void SetPosition(int32_t bytes);
  // Playback rate in hertz: SetFrequency takes 100 to 200000, or 0 for the data's own rate;
  // Frequency answers the rate in use (the data's own after 0).
  int32_t Frequency();
  void SetFrequency(int32_t hertz);
  // Balance in hundredths of a decibel, -10000 (left only) to 10000 (right only).
  int32_t Pan();
  void SetPan(int32_t pan);
  // Attenuation in hundredths of a decibel, -10000 (silent) to 0 (full).
  int32_t Volume();
  void SetVolume(int32_t volume);
  // Bytes of sample data in the original format, whole frames only.
  int32_t Size();

  // The device the buffer was made on (not owned); nullptr once that device has gone.
  TDirectSound* DSound() const { return ds_; }
  // The result of the last Stop, Play or setter (DS_OK, DSERR_INVALIDPARAM,
  // DSERR_BUFFERLOST); the getters leave it alone.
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

  // Finalises, tells the lists SoundInitializing and runs OnInitializing, opens the sound
  // output (acquiring the mixer), tells the lists SoundInitialize, runs OnInitialize, then
  // restores. Raises EDXSoundError "Form not found" when no form owns the component,
  // EDirectSoundError "DirectSound cannot be initialized" when no audio driver starts, and
  // EDXSoundError "Primary Buffer cannot be made" when no output opens (the silent fallback
  // included); a failed output leaves the device finalised.
  void Initialize();
  // Runs OnFinalize (when OnInitialize was run), tells the lists SoundFinalize (even when
  // not initialised), frees the device object with its buffers' data and releases the
  // mixer.
  void Finalize();
  // Tells the lists to rebuild their buffers (SoundRestore) and runs OnRestore; does
  // nothing while not initialised or already restoring.
  void Restore();
  // True from a successful Initialize until Finalize.
  bool Initialized() const { return initialized_; }
  // The device buffers are made on; nullptr while not initialised.
  TDirectSound* DSound() const { return dsound_.get(); }

  // The focus and exclusive-mode options (see TDXSoundOption); a change reaches only the
  // buffers made afterwards.
  TDXSoundOptions Options() const { return options_; }
  void SetOptions(TDXSoundOptions options) { options_ = options; }
  // Initialise as soon as the stored settings are read.
  bool AutoInitialize = false;

  // Run by Initialize (before and after the output opens), Finalize and Restore.
  TNotifyEvent OnInitializing, OnInitialize, OnFinalize, OnRestore;

  // Enters a list (not owned; nullptr or one already entered is ignored): an initialised
  // device sends it SoundInitialize, then SoundRestore.
  void RegisterNotifyEvent(IDXSoundNotify* target);
  // Withdraws a list (one not entered is ignored): an initialised device sends it
  // SoundFinalize first.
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
