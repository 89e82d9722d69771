// The sound archive reader: an archive is loaded into a sound list bound to an initialised
// sound device on the headless backend (so every item builds its buffer at once), then
// every item is played, twice over itself, and the mixer renders a stretch of output.
#include <cstdint>
#include <vector>

#include "fuzz/Fuzz.h"
#include "valdrune/audio/Mixer.h"
#include "valdrune/dxsound/SoundDevice.h"
#include "valdrune/sounds/DXSounds.h"
#include "valdrune/window/Forms.h"

using namespace vd;

namespace {

TDXWaveList& List() {
  static TDXWaveList* list = [] {
    auto* form = new TForm(nullptr);  // lives for the whole run; owns the device and list
    auto* sound = new TDXSound(form);
    auto* l = new TDXWaveList(form);
    l->SetDXSound(sound);
    sound->Initialize();
    return l;
  }();
  return *list;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TWaveCollection& items = *List().Items();
  TMemoryStream stream(fuzz::ToBytes(data, size));
  fuzz::Guarded<EReadError, EInvalidImage, EClassNotFound, EComponentError, EDirectSoundBufferError,
                EOutOfMemory>([&] { items.LoadFromStream(stream); });

  for (int32_t i = 0; i < items.Count(); ++i) {
    TWaveCollectionItem& item = *items.Items(i);
    // A format the device refuses fails when its buffer is made: the expected error.
    fuzz::Guarded<EDirectSoundBufferError>([&] {
      item.Play(false);
      item.Play(false);
    });
  }
  std::vector<int16_t> out(2 * 1024);
  Mixer().Render(out.data(), 1024);
  for (int32_t i = 0; i < items.Count(); ++i)
    fuzz::Guarded<EDirectSoundBufferError>([&] { items.Items(i)->Stop(); });
  fuzz::Check(Mixer().PlayingVoices() == 0, "voices still playing after Stop");
  // Freed here, so that the time it takes counts against this input, not the next one.
  items.Clear();
  return 0;
}
