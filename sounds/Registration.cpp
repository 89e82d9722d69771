/*
 * Registers the image, sound device and sound list classes once; a static's initialiser makes
 * later calls do nothing.
 */
#include "valdrune/sounds/Registration.h"

#include "valdrune/dxsound/Registration.h"
#include "valdrune/images/Registration.h"
#include "valdrune/sounds/DXSounds.h"

namespace vd {

void RegisterSoundsClasses() {
  static const bool done = [] {
    RegisterImagesClasses();
    RegisterDXSoundClasses();
    RegisterWaveListClasses();
    return true;
  }();
  (void)done;
}

}  // namespace vd
