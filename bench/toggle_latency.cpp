// toggle_latency [ROUNDS]: how long the game takes from Alt+Enter to the first full
// picture, on the X display of $DISPLAY with the game running on it. Alt+Enter goes in
// through `xdotool key` (the clock starts before xdotool does, so its own start counts
// too); the screen is then read (XGetImage) until the game's window area shows the
// picture it shows once settled in that mode, all but its top eighth (the overlay's
// clock). A first round in each mode (window, full screen) takes the settled pictures;
// then ROUNDS (default 5) rounds of window and back are timed, and each time printed.
// The game's window must have the keyboard focus.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The first window named `name` under `w`, or 0.
Window Find(Display* d, Window w, const char* name) {
  char* n = nullptr;
  if (XFetchName(d, w, &n) && n) {
    const bool match = std::strcmp(n, name) == 0;
    XFree(n);
    if (match) return w;
  }
  Window root, parent, *children = nullptr;
  unsigned count = 0;
  Window found = 0;
  if (XQueryTree(d, w, &root, &parent, &children, &count)) {
    for (unsigned i = 0; i < count && !found; ++i) found = Find(d, children[i], name);
    if (children) XFree(children);
  }
  return found;
}

struct Area {
  int X = 0, Y = 0, W = 0, H = 0;
  bool operator==(const Area&) const = default;
};

// The window's place on the screen (root coordinates).
Area Place(Display* d, Window w) {
  XWindowAttributes a;
  if (!XGetWindowAttributes(d, w, &a)) return {};
  int x = 0, y = 0;
  Window child;
  XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &x, &y, &child);
  return {x, y, a.width, a.height};
}

// The screen's pixels in the area, all but its top eighth.
std::vector<uint8_t> Grab(Display* d, const Area& a) {
  const int skip = a.H / 8;
  XImage* im = XGetImage(d, DefaultRootWindow(d), a.X, a.Y + skip, static_cast<unsigned>(a.W),
                         static_cast<unsigned>(a.H - skip), AllPlanes, ZPixmap);
  if (!im) return {};
  std::vector<uint8_t> out(static_cast<size_t>(im->bytes_per_line) * im->height);
  std::memcpy(out.data(), im->data, out.size());
  XDestroyImage(im);
  return out;
}

void Key(const char* key) {
  const std::string cmd = std::string("xdotool key ") + key;
  if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "toggle_latency: %s failed\n", key);
}

// Presses the key, then reads the screen until the window is at `place` showing `picture`;
// the milliseconds, or -1 after 5 s.
double TimeToPicture(Display* d, Window w, const char* key, const Area& place,
                     const std::vector<uint8_t>& picture) {
  const auto start = Clock::now();
  Key(key);
  while (Clock::now() - start < std::chrono::seconds(5)) {
    if (Place(d, w) == place && Grab(d, place) == picture)
      return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  }
  const Area now = Place(d, w);
  std::fprintf(stderr, "toggle_latency: after %s the window is %dx%d at %d,%d%s\n", key, now.W,
               now.H, now.X, now.Y, now == place ? ", the picture not the one settled" : "");
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 5;
  Display* d = XOpenDisplay(nullptr);
  if (!d) {
    std::fputs("toggle_latency: no X display\n", stderr);
    return 1;
  }
  const Window game = Find(d, DefaultRootWindow(d), "Valdrune 1.03b");
  if (!game) {
    std::fputs("toggle_latency: the game's window is not on the screen\n", stderr);
    return 1;
  }
  const auto settle = [] { std::this_thread::sleep_for(std::chrono::milliseconds(1500)); };
  // The settled pictures of both modes.
  const Area full = Place(d, game);
  const std::vector<uint8_t> fullPicture = Grab(d, full);
  Key("alt+Return");
  settle();
  const Area window = Place(d, game);
  const std::vector<uint8_t> windowPicture = Grab(d, window);
  if (window == full) {
    std::fputs("toggle_latency: Alt+Enter changed nothing (has the game the focus?)\n", stderr);
    return 1;
  }
  Key("alt+Return");
  settle();
  if (Place(d, game) != full || Grab(d, full) != fullPicture) {
    std::fputs("toggle_latency: the full-screen picture did not come back the same\n", stderr);
    return 1;
  }
  std::printf("full screen %dx%d at %d,%d; window %dx%d at %d,%d\n", full.W, full.H, full.X, full.Y,
              window.W, window.H, window.X, window.Y);
  int failed = 0;
  for (int r = 0; r < rounds; ++r) {
    const double toWindow = TimeToPicture(d, game, "alt+Return", window, windowPicture);
    settle();
    const double toFull = TimeToPicture(d, game, "alt+Return", full, fullPicture);
    settle();
    std::printf("round %d: to the window %.1f ms, to full screen %.1f ms\n", r + 1, toWindow,
                toFull);
    failed += toWindow < 0 || toFull < 0;
  }
  XCloseDisplay(d);
  return failed ? 1 : 0;
}
