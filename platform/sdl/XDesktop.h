// XDesktop: what SDL does not tell of the X desktop.
#pragma once

#include <SDL.h>

namespace vd {
// True when a window manager runs on the window's X screen (one that announces itself, as
// every current one does); also true for a window that is not on X, whose system always
// arranges windows.
bool WindowManagerRunning(SDL_Window* window);
}  // namespace vd
