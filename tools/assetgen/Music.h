// Music: the demo's background piece, a dance in D dorian for recorder, shawm, lute, harp,
// cello and hand drums, about two minutes long, as a Standard MIDI File.
#pragma once

#include <cstdint>
#include <vector>

namespace vd::assetgen {

// The bytes of "SFX/Track3.mid" (format 1, one conductor track and six instrument tracks).
std::vector<uint8_t> BackgroundMusic();

}  // namespace vd::assetgen
