#include "valdrune/png/Registration.h"

#include <memory>

#include "valdrune/graphics/Picture.h"
#include "valdrune/png/Png.h"

namespace vd {

void RegisterPngClasses() {
  static const bool done = [] {
    RegisterGraphicClass({"TPngImage", "png", "Portable Network Graphics",
                          [] { return std::unique_ptr<TGraphic>(new TPngImage); }});
    return true;
  }();
  (void)done;
}

}  // namespace vd
