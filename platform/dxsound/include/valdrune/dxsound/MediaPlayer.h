// MediaPlayer: the MIDI player control (TMediaPlayer) for the sequencer device.
//
// Opening reads a standard MIDI file and plays it with the General MIDI sound font through
// the audio library's sequencer (valdrune/audio/MidiSequencer.h), into the program's mix:
// on the headless backend it therefore advances only as the caller renders, exactly and
// repeatably. Positions and lengths are milliseconds from the start of the track, by the
// file's tempo map. File names may use backslashes as folder separators ("SFX\Track3.mid").
//
// The player's own buttons are not drawn on this platform.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "valdrune/window/Controls.h"

namespace vd {

class TMidiSequencer;

// The kind of device a player opens. Only the sequencer plays: dtSequencer, or dtAutoSelect
// with a MIDI file name; Open refuses the others.
enum class TMPDeviceTypes {
  dtAutoSelect,
  dtAVIVideo,
  dtCDAudio,
  dtDAT,
  dtDigitalVideo,
  dtMMMovie,
  dtOther,
  dtOverlay,
  dtScanner,
  dtSequencer,
  dtVCR,
  dtVideodisc,
  dtWaveAudio,
};

// The device's mode; mpPlaying is 2. Mode answers only mpNotReady, mpStopped, mpPlaying
// and mpPaused.
enum class TMPModes { mpNotReady, mpStopped, mpPlaying, mpRecording, mpSeeking, mpPaused, mpOpen };

// The MIDI player control: Open a FileName, then Play, Pause, Stop, Rewind; Mode and
// Position tell where it is. It owns its sequencer while open.
class TMediaPlayer : public TCustomControl {
 public:
  VD_CLASS(TMediaPlayer)

  // A player not open (AutoRewind set); `owner` owns it, as for any component.
  explicit TMediaPlayer(TComponent* owner);
  // Closes the device.
  ~TMediaPlayer() override;

  // The sound font every player opens with; the Debian path of the General MIDI font
  // unless the program names another before opening.
  static std::string SoundFontPath;

  // dtSequencer, or dtAutoSelect with a ".mid", ".midi" or ".rmi" file name (any case).
  TMPDeviceTypes DeviceType = TMPDeviceTypes::dtAutoSelect;
  std::string FileName;  // the MIDI file Open reads, relative to the working folder
  // Open as soon as the stored settings are read.
  bool AutoOpen = false;
  // Play seeks to the start first when the position has reached the length.
  bool AutoRewind = true;

  // Opens the device on FileName (closing it first if open), stopped at the start. Raises
  // EMCIDeviceError "Cannot open <FileName>: <reason>": an unsupported device type, a
  // missing or unreadable file, a file that is not a standard MIDI file, a missing or bad
  // sound font, or no sound output; the player is then not open.
  void Open();
  // Stops and frees the device (releasing the sound output); nothing when not open.
  void Close();
  // True from a successful Open until Close.
  bool IsOpen() const;

  // Plays from the current position (from the start when AutoRewind is set and the track
  // has played to its end); nothing while it plays. Raises EMCIDeviceError "No MCI device
  // open" when not open, as do the calls below except Mode.
  void Play();
  // Pauses a playing track, keeping its position; nothing otherwise.
  void Pause();
  // Stops, keeping the position (the next Play goes on from there).
  void Stop();
  // Seeks to the start.
  void Rewind();

  // mpNotReady while not open; mpPlaying while the track plays; mpPaused after Pause;
  // mpStopped otherwise, and once a track has played to its end by itself.
  TMPModes Mode();
  // Milliseconds from the start, rounded, 0..Length.
  int32_t Position();
  // Seeks to `ms` milliseconds (clamped to 0..Length); a playing track goes on from there.
  void SetPosition(int32_t ms);
  // The length in milliseconds, rounded: the end of the longest track of the file.
  int32_t Length();

  // Opens when AutoOpen is set; errors pass on.
  void Loaded() override;

 private:
  void CheckOpen() const;
  std::unique_ptr<TMidiSequencer> seq_;
};

}  // namespace vd
