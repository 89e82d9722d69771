// Present: how the SDL window shows the picture when no hardware OpenGL is there.
//
// SDL's renderer draws through OpenGL; on a software rasteriser (Mesa's llvmpipe,
// softpipe, swrast) that costs most of a core for a 2D picture. The window's own
// framebuffer then does better: the picture is scaled into it on the CPU (nearest
// neighbour, proportions kept, integer factors where they fit) and only the rows that
// changed are sent to the screen.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vd {

enum class TPresentPath { Renderer, Framebuffer };

// The path for this machine: VALDRUNE_PRESENT=renderer or =framebuffer forces one;
// otherwise the framebuffer when OpenGL is missing or its driver a software rasteriser
// (asked of a hidden probe window). Needs SDL's video started.
TPresentPath ChoosePresentPath();

// The name GL gives for its renderer through a hidden probe window; empty when no GL
// context can be made.
std::string ProbeGlRenderer();
// True for the names of Mesa's software rasterisers.
bool IsSoftwareGlRenderer(const std::string& name);

// Keeps a copy of the window's picture (RGB565) and shows it scaled into the window's
// framebuffer.
class TFramebufferPresenter {
 public:
  explicit TFramebufferPresenter(SDL_Window* window) : window_(window) {}

  // Sets the picture's size; its pixels start black.
  void SetPictureSize(int32_t width, int32_t height);
  // Copies `w` x `h` pixels (rows `pitch` bytes apart) to (x, y) of the picture and shows
  // the window rows they land on. An empty rectangle only makes sure the window is drawn.
  void Update(int32_t x, int32_t y, int32_t w, int32_t h, const uint8_t* pixels, int32_t pitch);
  // Maps a window position to the picture's pixels (outside the picture's area the result
  // lies outside the picture too).
  void ToPicture(int32_t& x, int32_t& y) const;

 private:
  // Checks the window surface; after it was made again (a new size) lays out the picture
  // and draws all of it. False when there is no surface.
  bool Surface(bool& redrawn);
  // Scales picture rows [top, bottom) x columns [left, right) into the window surface and
  // gives the window rectangle they cover.
  SDL_Rect Draw(int32_t left, int32_t top, int32_t right, int32_t bottom);

  SDL_Window* window_;
  int32_t pw_ = 0, ph_ = 0;                    // picture size
  std::vector<uint16_t> picture_;              // RGB565, pw_ x ph_
  SDL_Surface* surface_ = nullptr;             // the window's, as last seen
  int32_t sw_ = 0, sh_ = 0;                    // its size then
  int32_t dx_ = 0, dy_ = 0, dw_ = 0, dh_ = 0;  // where the picture lands
  std::vector<int32_t> columns_;               // picture column of each landing column
  std::vector<uint16_t> row_;                  // one scaled row before conversion
};

}  // namespace vd
