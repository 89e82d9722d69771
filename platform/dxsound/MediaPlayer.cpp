/*
 * Plays MIDI files by owning one sequencer object, whose existence is the open state: Open creates
 * it and Close destroys it. The playback and position calls go through CheckOpen, which raises
 * when there is none, and then pass straight to the sequencer. Mode is the exception and reports
 * mpNotReady instead. DeviceType, FileName and SoundFontPath are read by Open alone, so changes to
 * them take effect at the next Open.
 */
#include "valdrune/dxsound/MediaPlayer.h"

#include <filesystem>

#include "valdrune/audio/MidiSequencer.h"
#include "valdrune/core/SysUtils.h"

namespace vd {

namespace {
constexpr const char* kNotOpen = "No MCI device open";
}  // namespace

std::string TMediaPlayer::SoundFontPath = "/usr/share/sounds/sf2/default-GM.sf2";

const TClassInfo& TMediaPlayer::StaticClass() {
  static const TClassInfo info =
      TClassBuilder<TMediaPlayer>("TMediaPlayer", &TCustomControl::StaticClass())
          .Creatable()
          .Enum("DeviceType",
                {"dtAutoSelect", "dtAVIVideo", "dtCDAudio", "dtDAT", "dtDigitalVideo", "dtMMMovie",
                 "dtOther", "dtOverlay", "dtScanner", "dtSequencer", "dtVCR", "dtVideodisc",
                 "dtWaveAudio"},
                &TMediaPlayer::DeviceType)
          .Default(0)
          .Str("FileName", &TMediaPlayer::FileName)
          .Bool("AutoOpen", &TMediaPlayer::AutoOpen)
          .Default(0)
          .Bool("AutoRewind", &TMediaPlayer::AutoRewind)
          .Default(1)
          .Int("TabOrder", &TMediaPlayer::TabOrder)
          .Default(-1)
          .Bool("Visible", &TMediaPlayer::Visible, &TMediaPlayer::SetVisible)
          .Default(1)
          .Build();
  return info;
}

// The constructor and destructor are defined here, where TMidiSequencer is complete; the header
// only declares it, which is not enough for the unique_ptr to delete it.
TMediaPlayer::TMediaPlayer(TComponent* owner) : TCustomControl(owner) {}

TMediaPlayer::~TMediaPlayer() {
  Close();
}

bool TMediaPlayer::IsOpen() const {
  return seq_ != nullptr;
}

void TMediaPlayer::CheckOpen() const {
  if (!seq_) throw EMCIDeviceError(kNotOpen);
}

void TMediaPlayer::Open() {
  // Closing first means that a refused or failed Open leaves the player closed rather than on the
  // old track.
  Close();
  // Case does not matter: with dtAutoSelect a file named Track3.MID gives ".mid" and is accepted,
  // while dtSequencer skips the test of the extension.
  std::string ext = LowerCase(std::filesystem::path(NativePath(FileName)).extension().string());
  bool midiName = ext == ".mid" || ext == ".midi" || ext == ".rmi";
  if (DeviceType != TMPDeviceTypes::dtSequencer &&
      !(DeviceType == TMPDeviceTypes::dtAutoSelect && midiName))
    throw EMCIDeviceError(
        Format("Cannot open %s: only MIDI files on the sequencer are supported", {FileName}));
  seq_ = std::make_unique<TMidiSequencer>(FileName, SoundFontPath);
}

void TMediaPlayer::Close() {
  seq_.reset();
}

void TMediaPlayer::Play() {
  CheckOpen();
  seq_->Play(AutoRewind);
}

void TMediaPlayer::Pause() {
  CheckOpen();
  seq_->Pause();
}

void TMediaPlayer::Stop() {
  CheckOpen();
  seq_->Stop();
}

void TMediaPlayer::Rewind() {
  SetPosition(0);
}

TMPModes TMediaPlayer::Mode() {
  if (!seq_) return TMPModes::mpNotReady;
  switch (seq_->State()) {
    case TMidiSequencer::TState::Playing:
      return TMPModes::mpPlaying;
    case TMidiSequencer::TState::Paused:
      return TMPModes::mpPaused;
    default:
      return TMPModes::mpStopped;
  }
}

int32_t TMediaPlayer::Position() {
  CheckOpen();
  return seq_->Position();
}

void TMediaPlayer::SetPosition(int32_t ms) {
  CheckOpen();
  seq_->SetPosition(ms);
}

int32_t TMediaPlayer::Length() {
  CheckOpen();
  return seq_->Length();
}

void TMediaPlayer::Loaded() {
  TCustomControl::Loaded();
  // The stored FileName and DeviceType are in place by now, which opening needs.
  if (AutoOpen) Open();
}

}  // namespace vd
