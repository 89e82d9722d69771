#include "valdrune/text/Registration.h"

#include "valdrune/object/TypInfo.h"
#include "valdrune/text/Label.h"
#include "valdrune/window/Registration.h"

namespace vd {

void RegisterTextClasses() {
  static const bool done = [] {
    RegisterWindowClasses();
    RegisterClass(TLabel::StaticClass());
    return true;
  }();
  (void)done;
}

}  // namespace vd
