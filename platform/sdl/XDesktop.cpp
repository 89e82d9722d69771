#include "XDesktop.h"

#ifdef __EMSCRIPTEN__
namespace vd {
bool WindowManagerRunning(SDL_Window*) {
  return true;
}
int WaitForX(SDL_Window*, std::chrono::steady_clock::time_point) {
  return -1;
}
}  // namespace vd
#else
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <ctime>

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

int WaitForX(SDL_Window* window, std::chrono::steady_clock::time_point deadline) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return -1;
  ::Display* d = info.info.x11.display;
  // Requests still buffered go out first, since what comes back may be what is awaited;
  // events Xlib read meanwhile (answering some request) are in no socket any more.
  XFlush(d);
  if (XEventsQueued(d, QueuedAlready) > 0) return 1;
  const auto left = deadline - std::chrono::steady_clock::now();
  if (left <= left.zero()) return 0;
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
  const timespec timeout{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
  pollfd p{ConnectionNumber(d), POLLIN, 0};
  return ppoll(&p, 1, &timeout, nullptr) == 0 ? 0 : 1;
}

}  // namespace vd
#endif
