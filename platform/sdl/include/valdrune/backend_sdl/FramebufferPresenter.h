// FramebufferPresenter: shows the window's picture through the window's own framebuffer
// when no hardware OpenGL is there. SDL's renderer draws through OpenGL; on a software
// rasteriser (Mesa's llvmpipe, softpipe, swrast) that costs most of a core for a 2D
// picture. The picture is scaled into the framebuffer on the CPU by the layout rule of
// PresentLayout.h (the renderer's rule too), and only the rows that changed are sent to
// the screen.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "valdrune/backend_sdl/PresentLayout.h"

namespace vd {

// The framebuffer a presenter draws into: a window's surface, or a test's.
class TWindowFramebuffer {
 public:
  virtual ~TWindowFramebuffer() = default;
  // The surface as it is now (not owned; its size is the window's), or null when there is
  // none. A new size gives a new surface.
  virtual SDL_Surface* Surface() = 0;
  // Makes the surface's pixels writable; false when they are not (then nothing is drawn).
  virtual bool Lock(SDL_Surface* surface);
  virtual void Unlock(SDL_Surface* surface);
  // Sends the rectangles of the surface to the screen.
  virtual void Show(const SDL_Rect* rects, int count) = 0;
};

// The framebuffer of an SDL window (not owned; it must outlive this).
class TSdlWindowFramebuffer : public TWindowFramebuffer {
 public:
  // The framebuffer of `window`.
  explicit TSdlWindowFramebuffer(SDL_Window* window) : window_(window) {}
  SDL_Surface* Surface() override;
  void Show(const SDL_Rect* rects, int count) override;

 private:
  SDL_Window* window_;
};

// Keeps a copy of the window's picture (RGB565) and shows it scaled into a framebuffer.
class TFramebufferPresenter {
 public:
  // Draws into `target` (owned).
  explicit TFramebufferPresenter(std::unique_ptr<TWindowFramebuffer> target);

  // Sets the picture's size; its pixels start black.
  void SetPictureSize(int32_t width, int32_t height);
  // Whole-number factors only (TPresentLayout::Fit); takes effect at the next update.
  void SetWholeNumbers(bool wholeNumbers);
  // Copies `w` x `h` pixels (rows `pitch` bytes apart) to (x, y) of the picture (cut to
  // it) and shows the window rows they land on. After the framebuffer changed size (or a
  // draw could not lock it) the picture is laid out again and shown whole. An empty
  // rectangle only makes sure the window is drawn.
  void Update(int32_t x, int32_t y, int32_t w, int32_t h, const uint8_t* pixels, int32_t pitch);
  // Lays the picture out for the framebuffer's size now and shows all of it.
  void Redraw();
  // Where the picture lies in the framebuffer, as last drawn.
  const TPresentLayout& Layout() const { return layout_; }

 private:
  // Checks the framebuffer; a new surface or size is laid out again (`relayout`). False
  // when there is none.
  bool Surface(bool& relayout);
  // Scales picture rows [top, bottom) x columns [left, right) into the surface, only the
  // rows marked in `rows` (by picture row) when given; the window rectangle they cover in
  // `drawn` (empty when nothing). False when the surface could not be locked: then nothing
  // was written.
  bool Draw(int32_t left, int32_t top, int32_t right, int32_t bottom, SDL_Rect& drawn,
            const uint8_t* rows = nullptr);
  // Clears the surface and draws the whole picture; false as Draw.
  bool DrawAll();

  std::unique_ptr<TWindowFramebuffer> target_;
  bool wholeNumbers_ = false;
  int32_t pw_ = 0, ph_ = 0;         // picture size
  std::vector<uint16_t> picture_;   // RGB565, pw_ x ph_
  SDL_Surface* surface_ = nullptr;  // the target's, as last seen
  int32_t sw_ = 0, sh_ = 0;         // its size then
  bool stale_ = true;               // the framebuffer does not show the picture whole
  TPresentLayout layout_;
  std::vector<int32_t> columns_;  // picture column of each landing column
  std::vector<uint16_t> row_;     // one scaled row before conversion
  std::vector<uint8_t> changed_;  // per picture row: it differed at the last update
};

}  // namespace vd
