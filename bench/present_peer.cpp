// present_peer: the plain SDL2 way of showing a changing 600 x 600 RGB565 frame at 50
// frames per second (SDL_Renderer and a streaming texture in an 800 x 600 full-screen
// window), the yardstick of scripts/cpu.sh. Runs for the seconds given (default 20).
#include <SDL.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 20.0;
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "present_peer: %s\n", SDL_GetError());
    return 1;
  }
  SDL_Window* window =
      SDL_CreateWindow("present_peer", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 800, 600,
                       SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_OPENGL);
  SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, 0) : nullptr;
  if (!renderer) {
    std::fprintf(stderr, "present_peer: %s\n", SDL_GetError());
    return 1;
  }
  SDL_RenderSetLogicalSize(renderer, 800, 600);
  constexpr int kSide = 600;
  SDL_Texture* texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB565,
                                           SDL_TEXTUREACCESS_STREAMING, kSide, kSide);
  // A field twice the frame's height scrolled one row a frame: every pixel changes.
  std::vector<uint16_t> field(size_t{kSide} * kSide * 2);
  for (size_t i = 0; i < field.size(); ++i)
    field[i] = static_cast<uint16_t>((i * 2654435761u) >> 7);
  const SDL_Rect place{0, 0, kSide, kSide};
  const uint64_t start = SDL_GetTicks64();
  const uint64_t end = start + static_cast<uint64_t>(seconds * 1000);
  for (uint64_t frame = 0;; ++frame) {
    SDL_Event e;
    while (SDL_PollEvent(&e))
      if (e.type == SDL_QUIT) frame = ~uint64_t{0} >> 1;
    if (SDL_GetTicks64() >= end || frame >= ~uint64_t{0} >> 1) break;
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(texture, nullptr, &pixels, &pitch) == 0) {
      const uint16_t* from = field.data() + (frame % kSide) * kSide;
      for (int y = 0; y < kSide; ++y)
        std::memcpy(static_cast<uint8_t*>(pixels) + static_cast<ptrdiff_t>(y) * pitch,
                    from + static_cast<size_t>(y) * kSide, kSide * 2);
      SDL_UnlockTexture(texture);
    }
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    SDL_RenderCopy(renderer, texture, nullptr, &place);
    SDL_RenderPresent(renderer);
    // The next frame's slot, 20 ms after this one's.
    const uint64_t next = start + (frame + 1) * 20;
    const uint64_t now = SDL_GetTicks64();
    if (next > now) SDL_Delay(static_cast<uint32_t>(next - now));
  }
  SDL_DestroyTexture(texture);
  SDL_DestroyRenderer(renderer);
  SDL_DestroyWindow(window);
  SDL_Quit();
  return 0;
}
