/*
 * Registers three window classes from a function-local static initialiser, so later calls find it
 * done and register nothing again.
 */
#include "valdrune/window/Registration.h"

#include "valdrune/object/TypInfo.h"
#include "valdrune/window/Controls.h"
#include "valdrune/window/Forms.h"

namespace vd {

void RegisterWindowClasses() {
  static const bool done = [] {
    RegisterClass(TForm::StaticClass());
    RegisterClass(TDXForm::StaticClass());
    RegisterClass(TImage::StaticClass());
    return true;
  }();
  (void)done;
}

}  // namespace vd
