/*
 * Chooses how the window gets its picture and, for the framebuffer path, scales it there on the
 * CPU. TFramebufferPresenter works from its own copy of the picture: Update writes the changed
 * pixels into the copy, Surface checks that the layout still fits the window, and Draw scales the
 * changed part. Draw and ToPicture share the layout that Surface computes, so Draw may run only
 * after Surface has found a usable surface. Nothing is shown until SetPictureSize has given a size
 * above zero.
 */
#include "Present.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

namespace vd {

std::string ProbeGlRenderer() {
  // Should the driver be Mesa's llvmpipe, its rasteriser threads (one per core) would stay
  // behind idle for the program's life: the probe needs none.
  const bool ownThreadSetting = std::getenv("LP_NUM_THREADS") == nullptr;
  // Has to be set before the context is made, since the driver reads it on starting. A value
  // already in the environment is kept; ours is removed again below, so later contexts do not see
  // it.
  if (ownThreadSetting) setenv("LP_NUM_THREADS", "0", 1);
  std::string name;
  if (SDL_Window* probe = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN)) {
    if (SDL_GLContext context = SDL_GL_CreateContext(probe)) {
      constexpr unsigned kGlRenderer = 0x1F01;
      using TGetString = const unsigned char* (*)(unsigned);
      const auto getString = reinterpret_cast<TGetString>(SDL_GL_GetProcAddress("glGetString"));
      // The string belongs to the GL context, so it is copied into name before the context is
      // deleted.
      if (const unsigned char* s = getString ? getString(kGlRenderer) : nullptr)
        name = reinterpret_cast<const char*>(s);
      SDL_GL_DeleteContext(context);
    }
    SDL_DestroyWindow(probe);
  }
  if (ownThreadSetting) unsetenv("LP_NUM_THREADS");
  return name;
}

bool IsSoftwareGlRenderer(const std::string& name) {
  std::string lower(name);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const char* soft : {"llvmpipe", "softpipe", "swrast"})
    if (lower.find(soft) != std::string::npos) return true;
  return false;
}

TPresentPath ChoosePresentPath() {
  // A forced path returns before any probe window is made; an unknown value falls through to the
  // probe.
  if (const char* forced = std::getenv("VALDRUNE_PRESENT")) {
    if (std::strcmp(forced, "renderer") == 0) return TPresentPath::Renderer;
    if (std::strcmp(forced, "framebuffer") == 0) return TPresentPath::Framebuffer;
  }
  const std::string name = ProbeGlRenderer();
  return name.empty() || IsSoftwareGlRenderer(name) ? TPresentPath::Framebuffer
                                                    : TPresentPath::Renderer;
}

void TFramebufferPresenter::SetPictureSize(int32_t width, int32_t height) {
  if (width == pw_ && height == ph_) return;
  pw_ = std::max(width, 0);
  ph_ = std::max(height, 0);
  picture_.assign(static_cast<size_t>(pw_) * static_cast<size_t>(ph_), 0);
  surface_ = nullptr;  // lay out again
}

bool TFramebufferPresenter::Surface(bool& redrawn) {
  redrawn = false;
  SDL_Surface* s = SDL_GetWindowSurface(window_);
  if (!s || s->w <= 0 || s->h <= 0 || pw_ == 0 || ph_ == 0) return false;
  // SDL makes a new surface after a resize. While pointer and size are unchanged, the layout and
  // the pixels drawn earlier still hold.
  if (s == surface_ && s->w == sw_ && s->h == sh_) return true;
  surface_ = s;
  sw_ = s->w;
  sh_ = s->h;
  // Whole factors where the picture fits them; otherwise the largest size with the
  // picture's proportions.
  const int32_t k = std::min(sw_ / pw_, sh_ / ph_);
  // For an 800 x 600 picture, a 1600 x 1300 window gives k = 2: 1600 x 1200 with 50 black rows
  // above and below. A 640 x 600 window gives k = 0 and its width is the tighter side, so the
  // picture becomes 640 x 480.
  if (k >= 1) {
    dw_ = pw_ * k;
    dh_ = ph_ * k;
  } else if (int64_t{sw_} * ph_ <= int64_t{sh_} * pw_) {
    dw_ = sw_;
    dh_ = std::max<int32_t>(1, static_cast<int32_t>(int64_t{ph_} * sw_ / pw_));
  } else {
    dh_ = sh_;
    dw_ = std::max<int32_t>(1, static_cast<int32_t>(int64_t{pw_} * sh_ / ph_));
  }
  dx_ = (sw_ - dw_) / 2;
  dy_ = (sh_ - dh_) / 2;
  columns_.resize(static_cast<size_t>(dw_));
  for (int32_t i = 0; i < dw_; ++i)
    columns_[static_cast<size_t>(i)] = static_cast<int32_t>(int64_t{i} * pw_ / dw_);
  row_.resize(static_cast<size_t>(dw_));
  SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, 0, 0, 0));
  Draw(0, 0, pw_, ph_);
  SDL_UpdateWindowSurface(window_);
  redrawn = true;
  return true;
}

SDL_Rect TFramebufferPresenter::Draw(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  // The landing rows and columns whose source lies in the rectangle.
  const auto first = [](int32_t v, int32_t to, int32_t from) {
    // Rounds up, to match the rounding down in columns_: at factor 2, picture column 3 lands on 6
    // and 7, so first(3) = 6 and first(4) = 8.
    return static_cast<int32_t>((int64_t{v} * to + from - 1) / from);
  };
  const int32_t i0 = first(left, dw_, pw_), i1 = first(right, dw_, pw_);
  const int32_t j0 = first(top, dh_, ph_), j1 = first(bottom, dh_, ph_);
  // A shrunken picture drops some columns: from 800 to 640, column 4 alone gives i0 = i1 = 4, and
  // nothing is drawn.
  if (i0 >= i1 || j0 >= j1) return SDL_Rect{0, 0, 0, 0};
  SDL_Surface* s = surface_;
  const bool same = s->format->format == SDL_PIXELFORMAT_RGB565;
  const int32_t bpp = s->format->BytesPerPixel;
  const bool locked = SDL_MUSTLOCK(s) && SDL_LockSurface(s) == 0;
  uint8_t* base = static_cast<uint8_t*>(s->pixels) + static_cast<ptrdiff_t>(dy_) * s->pitch +
                  static_cast<ptrdiff_t>(dx_ + i0) * bpp;
  const size_t rowBytes = static_cast<size_t>(i1 - i0) * static_cast<size_t>(bpp);
  const bool unscaled = dw_ == pw_;
  int32_t lastSource = -1;
  uint8_t* lastRow = nullptr;
  for (int32_t j = j0; j < j1; ++j) {
    uint8_t* out = base + static_cast<ptrdiff_t>(j) * s->pitch;
    const int32_t sy = static_cast<int32_t>(int64_t{j} * ph_ / dh_);
    if (sy == lastSource) {  // a repeated row: copy the one just made
      std::memcpy(out, lastRow, rowBytes);
      continue;
    }
    const uint16_t* in = picture_.data() + static_cast<size_t>(sy) * static_cast<size_t>(pw_);
    // Without horizontal scaling, landing and picture columns agree, so the row is read straight
    // from the picture.
    const uint16_t* scaled = in + i0;
    if (!unscaled) {
      for (int32_t i = i0; i < i1; ++i) row_[static_cast<size_t>(i - i0)] = in[columns_[i]];
      scaled = row_.data();
    }
    if (same)
      std::memcpy(out, scaled, rowBytes);
    else
      SDL_ConvertPixels(i1 - i0, 1, SDL_PIXELFORMAT_RGB565, scaled, (i1 - i0) * 2,
                        s->format->format, out, s->pitch);
    lastSource = sy;
    lastRow = out;
  }
  if (locked) SDL_UnlockSurface(s);
  return SDL_Rect{dx_ + i0, dy_ + j0, i1 - i0, j1 - j0};
}

void TFramebufferPresenter::Update(int32_t x, int32_t y, int32_t w, int32_t h,
                                   const uint8_t* pixels, int32_t pitch) {
  // Cut to the picture; the caller's rectangle lies inside it already.
  const int32_t left = std::max(x, 0), top = std::max(y, 0);
  const int32_t right = std::min(x + std::max(w, 0), pw_),
                bottom = std::min(y + std::max(h, 0), ph_);
  const bool any = pixels && left < right && top < bottom;
  // Done before asking for the surface: if there is none now, the pixels still appear at the next
  // full draw.
  if (any)
    for (int32_t r = top; r < bottom; ++r)
      std::memcpy(
          picture_.data() + static_cast<size_t>(r) * pw_ + left,
          pixels + static_cast<ptrdiff_t>(r - y) * pitch + static_cast<ptrdiff_t>(left - x) * 2,
          static_cast<size_t>(right - left) * 2);
  bool redrawn = false;
  // After a full redraw the new pixels are already on the screen, because they were copied first.
  if (!Surface(redrawn) || redrawn || !any) return;
  const SDL_Rect r = Draw(left, top, right, bottom);
  if (r.w > 0 && r.h > 0) SDL_UpdateWindowSurfaceRects(window_, &r, 1);
}

void TFramebufferPresenter::ToPicture(int32_t& x, int32_t& y) const {
  if (dw_ <= 0 || dh_ <= 0) return;
  // Plain division rounds toward zero: at factor 2, the window pixel just left of the picture
  // would give column 0, inside it. Flooring gives -1.
  const auto floorDiv = [](int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); };
  x = static_cast<int32_t>(floorDiv(int64_t{x - dx_} * pw_, dw_));
  y = static_cast<int32_t>(floorDiv(int64_t{y - dy_} * ph_, dh_));
}

}  // namespace vd
