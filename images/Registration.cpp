/*
 * Runs the three class registrations once, in order, through a static initialiser; later calls do
 * nothing.
 */
#include "valdrune/images/Registration.h"

#include "valdrune/dx/Registration.h"
#include "valdrune/images/DIB.h"
#include "valdrune/images/DXDraws.h"

namespace vd {

void RegisterImagesClasses() {
  static const bool done = [] {
    RegisterDXClasses();
    RegisterDIBGraphicClasses();
    RegisterDXImageListClasses();
    return true;
  }();
  (void)done;
}

}  // namespace vd
