/*
 * Registers the image classes, then the sprite engine class.
 */
#include "valdrune/sprite/Registration.h"

#include "valdrune/images/Registration.h"
#include "valdrune/object/TypInfo.h"
#include "valdrune/sprite/DXSprite.h"

namespace vd {

void RegisterSpriteClasses() {
  // A static's initializer runs once, even under concurrent first calls, so repeated calls
  // register nothing twice.
  static const bool done = [] {
    RegisterImagesClasses();
    RegisterClass(TDXSpriteEngine::StaticClass());
    return true;
  }();
  (void)done;
}

}  // namespace vd
