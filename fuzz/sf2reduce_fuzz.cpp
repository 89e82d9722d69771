// The sound font reducer's readers. The first byte chooses: even, the rest is a MIDI file
// scanned for what it plays; odd, the rest is a sound font reduced for a tune that plays
// every key at two velocities on every program of bank 0 and the drums. A reduced font
// must reduce again, for the same tune, to the same counts.
#include <cstdint>

#include "fuzz/Fuzz.h"
#include "tools/sf2reduce/SoundFontReduce.h"

using namespace vd;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::vector<uint8_t> body(data + 1, data + size);
  sf2::TTuneUse use;
  if (!(data[0] & 1)) {
    fuzz::Guarded<sf2::ESoundFontError>([&] { sf2::ScanMidi(body, use); });
    return 0;
  }
  for (int c : {0, 9}) {
    for (int p = 0; p < 128; ++p) use.Channels[c].Programs.insert(p);
    for (int k = 0; k < 128; ++k) use.Channels[c].Notes.insert({{k, 40}, {k, 110}});
  }
  sf2::TReduced reduced;
  if (!fuzz::Guarded<sf2::ESoundFontError>([&] { reduced = sf2::ReduceSoundFont(body, use); }))
    return 0;
  sf2::TReduced again;
  fuzz::Guarded<>([&] { again = sf2::ReduceSoundFont(reduced.Bytes, use); });
  fuzz::Check(again.Presets == reduced.Presets && again.Instruments == reduced.Instruments &&
                  again.Samples == reduced.Samples,
              "a reduced font reduces to other counts");
  return 0;
}
