// Ogg Vorbis sound files: ReadOggVorbis decodes them into 16-bit PCM. A failure leaves the
// wave as it was; a success gives a PCM wave of one or two channels holding whole frames.
#include <cstdint>
#include <cstring>

#include "fuzz/Fuzz.h"
#include "valdrune/sounds/SoundFile.h"

using namespace vd;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TMemoryStream stream(fuzz::ToBytes(data, size));
  TWave wave;
  wave.SetPCMFormat(8000, 8, 1);
  wave.SetSize(3);
  // A small input may decode to much more: the bound keeps a run within its memory.
  if (!fuzz::Guarded<EWaveStreamError, EReadError, EOutOfMemory>(
          [&] { ReadOggVorbis(stream, wave, int64_t{64} << 20); })) {
    fuzz::Check(wave.Size() == 3 && wave.FormatInfo().SamplesPerSec == 8000,
                "a failed load changed the wave");
    return 0;
  }
  const TWaveFormat f = wave.FormatInfo();
  fuzz::Check(f.FormatTag == WAVE_FORMAT_PCM && f.BitsPerSample == 16, "not 16-bit PCM");
  fuzz::Check(f.Channels == 1 || f.Channels == 2, "channel count");
  fuzz::Check(f.BlockAlign == 2 * f.Channels && wave.Size() % f.BlockAlign == 0,
              "not whole frames");
  fuzz::Check(f.SamplesPerSec >= 1 && f.AvgBytesPerSec == f.SamplesPerSec * f.BlockAlign, "rate");
  return 0;
}
