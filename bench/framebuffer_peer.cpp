// framebuffer_peer: SDL's own window-framebuffer presenter, the yardstick of the demo's
// framebuffer path in scripts/cpu.sh. An 800 x 600 RGB565 picture, of which the 600 x 600
// display area changes every frame, shown 50 times a second in a full-screen window
// through SDL_GetWindowSurface / SDL_UpdateWindowSurfaceRects: the changed area scaled
// into the window surface with SDL_BlitScaled (nearest neighbour, proportions kept,
// centred; a plain copy when the screen is the picture's size), the rest drawn once.
// Nothing else. Runs for the seconds given (default 20) and prints the window's and the
// picture's sizes.
#include <SDL.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 20.0;
  // The window's surface is its own framebuffer, as on the demo's framebuffer path.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "framebuffer_peer: %s\n", SDL_GetError());
    return 1;
  }
  SDL_Window* window =
      SDL_CreateWindow("framebuffer_peer", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 800, 600,
                       SDL_WINDOW_FULLSCREEN_DESKTOP);
  if (!window) {
    std::fprintf(stderr, "framebuffer_peer: %s\n", SDL_GetError());
    return 1;
  }
  constexpr int kWidth = 800, kHeight = 600, kSide = 600;
  SDL_Surface* picture =
      SDL_CreateRGBSurfaceWithFormat(0, kWidth, kHeight, 16, SDL_PIXELFORMAT_RGB565);
  // A field twice the display's height scrolled one row a frame: every pixel changes. The
  // panel beside it is one grey.
  std::vector<uint16_t> field(size_t{kSide} * kSide * 2);
  for (size_t i = 0; i < field.size(); ++i)
    field[i] = static_cast<uint16_t>((i * 2654435761u) >> 7);
  const SDL_Rect panel{kSide, 0, kWidth - kSide, kHeight};
  SDL_FillRect(picture, &panel, 0x8410);

  SDL_Surface* screen = nullptr;
  int screenW = 0, screenH = 0;  // its size when laid out (a new surface may reuse the address)
  SDL_Rect place{}, area{};      // the picture's and the display area's places in the window
  const uint64_t start = SDL_GetTicks64();
  const uint64_t end = start + static_cast<uint64_t>(seconds * 1000);
  for (uint64_t frame = 0;; ++frame) {
    SDL_Event e;
    bool quit = false;
    while (SDL_PollEvent(&e)) quit = quit || e.type == SDL_QUIT;
    if (quit || SDL_GetTicks64() >= end) break;
    SDL_LockSurface(picture);
    const uint16_t* from = field.data() + (frame % kSide) * kSide;
    for (int y = 0; y < kSide; ++y)
      std::memcpy(
          static_cast<uint8_t*>(picture->pixels) + static_cast<ptrdiff_t>(y) * picture->pitch,
          from + static_cast<size_t>(y) * kSide, kSide * 2);
    SDL_UnlockSurface(picture);
    SDL_Surface* now = SDL_GetWindowSurface(window);
    if (!now) break;
    if (now != screen || now->w != screenW || now->h != screenH) {
      // A new size: lay out and draw everything once.
      screen = now;
      screenW = now->w;
      screenH = now->h;
      const int w = std::min(screen->w, screen->h * kWidth / kHeight);
      const int h = w * kHeight / kWidth;
      place = {(screen->w - w) / 2, (screen->h - h) / 2, w, h};
      area = {place.x, place.y, kSide * w / kWidth, h};
      SDL_FillRect(screen, nullptr, 0);
      SDL_BlitScaled(picture, nullptr, screen, &place);
      SDL_UpdateWindowSurface(window);
      std::printf("window %dx%d, picture %dx%d at %d,%d\n", screen->w, screen->h, w, h, place.x,
                  place.y);
      std::fflush(stdout);
    } else {
      const SDL_Rect changed{0, 0, kSide, kSide};
      SDL_Rect to = area;
      SDL_BlitScaled(picture, &changed, screen, &to);
      SDL_UpdateWindowSurfaceRects(window, &area, 1);
    }
    // The next frame's slot, 20 ms after this one's.
    const uint64_t next = start + (frame + 1) * 20;
    const uint64_t t = SDL_GetTicks64();
    if (next > t) SDL_Delay(static_cast<uint32_t>(next - t));
  }
  SDL_FreeSurface(picture);
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}
