/*
 * Funnels the sprite, sounds, text and jpeg registrations through one run-once call.
 */
#include "valdrune/game/Registration.h"

#include "valdrune/jpeg/Registration.h"
#include "valdrune/sounds/Registration.h"
#include "valdrune/sprite/Registration.h"
#include "valdrune/text/Registration.h"

namespace vd {

void RegisterGameClasses() {
  // If a registration throws, the static stays uninitialised and the next call runs all four
  // again.
  static const bool done = [] {
    RegisterSpriteClasses();
    RegisterSoundsClasses();
    RegisterTextClasses();
    RegisterJpegClasses();
    return true;
  }();
  (void)done;
}

}  // namespace vd
