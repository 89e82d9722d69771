#include "valdrune/test/Print.h"

namespace vd {

void PrintTo(const TRect& r, std::ostream* os) {
  *os << "(" << r.Left << ", " << r.Top << ")-(" << r.Right << ", " << r.Bottom << ")";
}

void PrintTo(const TPoint& p, std::ostream* os) {
  *os << "(" << p.X << ", " << p.Y << ")";
}

const char* PixelFormatName(TSurfacePixelFormat f) {
  switch (f) {
    case TSurfacePixelFormat::Indexed8:
      return "Indexed8";
    case TSurfacePixelFormat::RGB555:
      return "RGB555";
    case TSurfacePixelFormat::RGB565:
      return "RGB565";
    case TSurfacePixelFormat::RGB888:
      return "RGB888";
    case TSurfacePixelFormat::XRGB8888:
      return "XRGB8888";
    case TSurfacePixelFormat::ARGB8888:
      return "ARGB8888";
  }
  return "?";
}

void PrintTo(TSurfacePixelFormat f, std::ostream* os) {
  *os << PixelFormatName(f);
}

}  // namespace vd
