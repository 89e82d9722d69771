#include "XDesktop.h"

#ifdef __EMSCRIPTEN__
namespace vd {
bool WindowManagerRunning(SDL_Window*) {
  return true;
}
}  // namespace vd
#else
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace vd {

bool WindowManagerRunning(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return true;
  ::Display* d = info.info.x11.display;
  // A window manager that follows the desktop conventions names its check window on the
  // root window.
  const Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", True);
  if (check == None) return false;
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  const int rc = XGetWindowProperty(d, DefaultRootWindow(d), check, 0, 1, False, XA_WINDOW, &type,
                                    &format, &count, &after, &data);
  const bool found = rc == Success && type == XA_WINDOW && format == 32 && count == 1;
  if (data) XFree(data);
  return found;
}

}  // namespace vd
#endif
