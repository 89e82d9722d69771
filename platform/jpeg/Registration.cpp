/*
 * Registers TJPEGImage once for "jpg" and once for "jpeg" from a static initializer, so later or
 * concurrent calls add no second pair of entries.
 */
#include "valdrune/jpeg/Registration.h"

#include <memory>

#include "valdrune/graphics/Picture.h"
#include "valdrune/jpeg/Jpeg.h"

namespace vd {

void RegisterJpegClasses() {
  static const bool done = [] {
    for (const char* extension : {"jpg", "jpeg"})
      RegisterGraphicClass({"TJPEGImage", extension, "JPEG Image File",
                            [] { return std::unique_ptr<TGraphic>(new TJPEGImage); }});
    return true;
  }();
  (void)done;
}

}  // namespace vd
