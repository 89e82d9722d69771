// MidiSequencer: a standard MIDI file played by a FluidSynth synthesiser into the
// program's mix (Mixer.h): on the headless backend it therefore advances only as the
// caller renders, exactly and repeatably. Positions and lengths are milliseconds from the
// start of the track, by the file's tempo map.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace vd {

// One MIDI file with its own synthesiser, mixed into the program's output while it plays;
// not copyable, not synchronised (use it from one thread).
class TMidiSequencer {
 public:
  // What State answers: Paused only after Pause, until Play or Stop.
  enum class TState { Stopped, Playing, Paused };

  // Reads the MIDI file `fileName` (backslashes may separate folders), loads the sound
  // font at `soundFontPath` and starts mixing, stopped at the start. Raises
  // EMCIDeviceError "Cannot open <fileName>: <reason>" for a missing or unreadable file, a
  // file that is not a standard MIDI file, a missing or bad sound font, a synthesiser or
  // sequencer that cannot be made, or no sound output. Holds the mixer (Acquire) while it
  // lives.
  TMidiSequencer(const std::string& fileName, const std::string& soundFontPath);
  // Leaves the mix, stops the synthesiser and releases the mixer.
  ~TMidiSequencer();
  TMidiSequencer(const TMidiSequencer&) = delete;
  TMidiSequencer& operator=(const TMidiSequencer&) = delete;

  // Plays (or resumes) from the current position; from the start when `autoRewind` is set
  // and the track has played to its end. Nothing while it plays.
  void Play(bool autoRewind);
  // Pauses a playing track, keeping its position; nothing otherwise.
  void Pause();
  // Stops, keeping the position (the next Play goes on from there).
  void Stop();
  // Playing while the track plays (Stopped once it has played to its end by itself);
  // Paused after Pause; else Stopped.
  TState State();
  // Milliseconds from the start, rounded, 0..Length.
  int32_t Position();
  // Seeks to `ms` milliseconds (clamped to 0..Length); a playing track goes on from there,
  // any other starts there at the next Play.
  void SetPosition(int32_t ms);
  // The length in milliseconds, rounded: the end of the longest track of the file.
  int32_t Length();

 private:
  struct TEngine;
  std::unique_ptr<TEngine> e_;
};

}  // namespace vd
