// XDesktop: what SDL does not tell of the X desktop.
#pragma once

#include <SDL.h>

#include <chrono>

namespace vd {
// True when a window manager runs on the window's X screen (one that announces itself, as
// every current one does); also true for a window that is not on X, whose system always
// arranges windows.
bool WindowManagerRunning(SDL_Window* window);
// Sleeps until the X connection of the window has something to read or `deadline` comes:
// 1 when something came (or Xlib holds events it has read already, or a signal woke it),
// 0 at the deadline, -1 at once when the window is not on X.
int WaitForX(SDL_Window* window, std::chrono::steady_clock::time_point deadline);
}  // namespace vd
