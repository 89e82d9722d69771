/*
 * Registers the display and timer classes after the window classes, once only: later calls find
 * the static set and do nothing.
 */
#include "valdrune/dx/Registration.h"

#include "valdrune/dx/Display.h"
#include "valdrune/dx/Timer.h"
#include "valdrune/object/TypInfo.h"
#include "valdrune/window/Registration.h"

namespace vd {

void RegisterDXClasses() {
  static const bool done = [] {
    RegisterWindowClasses();
    RegisterClass(TDXDraw::StaticClass());
    RegisterClass(TDXTimer::StaticClass());
    return true;
  }();
  (void)done;
}

}  // namespace vd
