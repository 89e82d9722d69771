// SoundFontReduce: cuts a SoundFont 2 file down to what given MIDI tunes can sound: the
// presets their channels can select, the zones their notes reach, the instruments and the
// samples those zones use. The zones kept are copied unchanged, so a synthesiser renders
// the tunes through the reduced font exactly as through the full one.
#pragma once

#include <array>
#include <cstdint>
#include <set>
#include <utility>
#include <vector>

#include "valdrune/core/SysUtils.h"

namespace vd::sf2 {

// A MIDI file or a sound font that cannot be read; the message says what is wrong.
class ESoundFontError : public Exception {
 public:
  using Exception::Exception;
};

// What one MIDI channel asks of a sound font over all the tunes scanned.
struct TChannelUse {
  std::set<int> BankMsb{0}, BankLsb{0};  // values of its bank selects (0 before any)
  std::set<int> Programs{0};             // programs it may select (0 before any change)
  std::set<std::pair<int, int>> Notes;   // (key, velocity) of every note-on, velocity > 0
  bool Drums = false;                    // the percussion channel, or switched to drums

  // Every bank number the selects may make, whichever way a synthesiser combines them:
  // the most or the least significant part alone, or both.
  std::set<int> Banks() const;
};

// The sixteen channels' use.
struct TTuneUse {
  std::array<TChannelUse, 16> Channels;
  TTuneUse() { Channels[9].Drums = true; }
};

// Adds what the standard MIDI file `file` plays to `use`. Raises ESoundFontError when the
// file is not a standard MIDI file or a track's events run past its end.
void ScanMidi(const std::vector<uint8_t>& file, TTuneUse& use);

// The reduced font and what it kept.
struct TReduced {
  std::vector<uint8_t> Bytes;  // the SoundFont 2 file
  int32_t Presets = 0, Instruments = 0, Samples = 0;
};

// Reduces the SoundFont 2 file `font` to what `use` can sound. Presets are kept for every
// bank and program a channel may select, and for the ones a synthesiser falls back to when
// those are missing (bank 0 with the same program, bank 0 program 0, the drum bank's
// program 0); their zones and the instruments' zones are kept when a note of such a channel
// lies in their key and velocity ranges. Raises ESoundFontError on a damaged font (a chunk
// or a list running past its end, an index past its list, a sample outside the sample data).
TReduced ReduceSoundFont(const std::vector<uint8_t>& font, const TTuneUse& use);

}  // namespace vd::sf2
