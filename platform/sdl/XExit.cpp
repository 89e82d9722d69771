// When the X server goes away, Xlib's own handler calls exit(): the static destructors
// would then tear SDL down over the dead connection and wait on it for ever (with SDL's
// signal handlers turning SIGTERM into a quit event nobody reads). End at once instead.
#ifdef __EMSCRIPTEN__
#include "XExit.h"

namespace vd {
// A browser page has no X display.
void EndOnLostXDisplay() {}
}  // namespace vd
#else
#include <X11/Xlib.h>
#include <unistd.h>

#include <cstring>

#include "XExit.h"

namespace vd {

namespace {
int DisplayLost(::Display*) {
  static const char kMessage[] = "the connection to the X display was lost\n";
  [[maybe_unused]] const auto n = write(STDERR_FILENO, kMessage, std::strlen(kMessage));
  _exit(1);
}
}  // namespace

void EndOnLostXDisplay() {
  XSetIOErrorHandler(DisplayLost);
}

}  // namespace vd
#endif
