// SoundFile: sound files read at run time, as a game loads samples without packing them
// into an archive: RIFF WAVE files, kept in their own format, and Ogg Vorbis files, decoded
// when they are loaded into 16-bit PCM.
#pragma once

#include <cstdint>
#include <limits>
#include <string>

#include "valdrune/object/Streams.h"
#include "valdrune/sounds/Wave.h"

namespace vd {

// The most bytes ReadOggVorbis decodes by default: what a wave can hold (2^31 - 1).
inline constexpr int64_t kMaxDecodedSoundBytes = std::numeric_limits<int32_t>::max();

// Replaces `wave` by the Ogg Vorbis data read from `stream`'s position to its end, decoded
// into 16-bit little-endian PCM at the data's rate and channel count (1 or 2). Raises
// EWaveStreamError "Ogg Vorbis data is invalid" for data that does not decode (damaged or
// cut short, or not Ogg Vorbis), "Ogg Vorbis of %d channels is not supported" for more than
// two, "Ogg Vorbis parts of different formats" for a chained file whose parts differ in rate
// or channels, and EOutOfMemory "Out of memory" when the decoded sound would pass
// `maxBytes` bytes (at most kMaxDecodedSoundBytes). Builds without libvorbisfile (the
// browser build) raise EWaveStreamError "Ogg Vorbis is not built in". On failure `wave` is
// left as it was.
void ReadOggVorbis(TStream& stream, TWave& wave, int64_t maxBytes = kMaxDecodedSoundBytes);

// Replaces `wave` by the sound file `fileName`, chosen by its extension (letter case
// ignored): ".wav" or ".wave" read as TWave::ReadData reads a RIFF WAVE payload, ".ogg" or
// ".oga" decoded with ReadOggVorbis. Raises EWaveStreamError "Unknown sound file extension
// (.%s)" (the extension as written) for any other, EFOpenError "Cannot open file %s", and
// the reader's errors; on failure `wave` is left as it was.
void LoadSoundFile(const std::string& fileName, TWave& wave);

}  // namespace vd
