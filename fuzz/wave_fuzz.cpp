// The wave payload: TWave reads it; what it read is written back and read again, and must
// come back unchanged (or as the empty wave, when there was no format record or no data).
#include <cstdint>
#include <cstring>

#include "fuzz/Fuzz.h"
#include "valdrune/sounds/Wave.h"

using namespace vd;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TMemoryStream stream(fuzz::ToBytes(data, size));
  TWave wave;
  if (!fuzz::Guarded<EWaveStreamError, EReadError, EOutOfMemory>([&] { wave.ReadData(stream); })) {
    fuzz::Check(wave.Size() == 0 && wave.FormatSize() == 0, "a failed load left data behind");
    return 0;
  }
  fuzz::Check(wave.Capacity() >= wave.Size() && wave.Capacity() % TWave::BlockSize == 0,
              "capacity is not whole blocks holding the data");

  // From here on every error is a fault: the payload is our own.
  TMemoryStream written;
  fuzz::Guarded<>([&] { wave.WriteData(written); });
  const bool writes = wave.FormatSize() > 0 && wave.Size() > 0;
  fuzz::Check(written.Size() == (writes ? 29 + wave.FormatSize() + int64_t{wave.Size()} : 0),
              "payload length");
  written.SetPosition(0);
  TWave again;
  fuzz::Guarded<>([&] { again.ReadData(written); });
  if (!writes) {
    fuzz::Check(again.Size() == 0 && again.FormatSize() == 0, "an empty payload read as data");
    return 0;
  }
  fuzz::Check(again.Size() == wave.Size() && again.FormatSize() == wave.FormatSize(),
              "sizes changed in a round trip");
  fuzz::Check(std::memcmp(again.Format(), wave.Format(), size_t(wave.FormatSize())) == 0,
              "format record changed in a round trip");
  fuzz::Check(std::memcmp(again.Data(), wave.Data(), size_t(wave.Size())) == 0,
              "sample data changed in a round trip");
  return 0;
}
