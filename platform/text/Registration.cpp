#include "valdrune/text/Registration.h"

#include "valdrune/backend/Backend.h"
#include "valdrune/object/TypInfo.h"
#include "valdrune/text/ErrorBox.h"
#include "valdrune/text/Label.h"
#include "valdrune/window/Registration.h"

namespace vd {

void RegisterTextClasses() {
  static const bool done = [] {
    RegisterWindowClasses();
    RegisterClass(TLabel::StaticClass());
    // Backends whose own error box fails draw it in the window with the text canvas.
    SetErrorBoxDrawer(&RunErrorBox);
    return true;
  }();
  (void)done;
}

}  // namespace vd
