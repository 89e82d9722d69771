#include "Present.h"

#include "valdrune/backend_sdl/FramebufferPresenter.h"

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

bool TWindowFramebuffer::Lock(SDL_Surface* surface) {
  return !SDL_MUSTLOCK(surface) || SDL_LockSurface(surface) == 0;
}

void TWindowFramebuffer::Unlock(SDL_Surface* surface) {
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
}

SDL_Surface* TSdlWindowFramebuffer::Surface() {
  return SDL_GetWindowSurface(window_);
}

void TSdlWindowFramebuffer::Show(const SDL_Rect* rects, int count) {
  SDL_UpdateWindowSurfaceRects(window_, rects, count);
}

TFramebufferPresenter::TFramebufferPresenter(std::unique_ptr<TWindowFramebuffer> target)
    : target_(std::move(target)) {}

void TFramebufferPresenter::SetPictureSize(int32_t width, int32_t height) {
  if (width == pw_ && height == ph_) return;
  pw_ = std::max(width, 0);
  ph_ = std::max(height, 0);
  picture_.assign(static_cast<size_t>(pw_) * static_cast<size_t>(ph_), 0);
  surface_ = nullptr;  // lay out again
}

void TFramebufferPresenter::SetWholeNumbers(bool wholeNumbers) {
  if (wholeNumbers == wholeNumbers_) return;
  wholeNumbers_ = wholeNumbers;
  surface_ = nullptr;
}

bool TFramebufferPresenter::Surface(bool& relayout) {
  relayout = false;
  SDL_Surface* s = target_->Surface();
  if (!s || s->w <= 0 || s->h <= 0 || pw_ == 0 || ph_ == 0) return false;
  if (s == surface_ && s->w == sw_ && s->h == sh_) return true;
  surface_ = s;
  sw_ = s->w;
  sh_ = s->h;
  layout_ = TPresentLayout::Fit(pw_, ph_, sw_, sh_, wholeNumbers_);
  columns_.resize(static_cast<size_t>(layout_.Width));
  for (int32_t i = 0; i < layout_.Width; ++i)
    columns_[static_cast<size_t>(i)] = layout_.SourceColumn(i);
  row_.resize(static_cast<size_t>(layout_.Width));
  relayout = true;
  return true;
}

bool TFramebufferPresenter::Draw(int32_t left, int32_t top, int32_t right, int32_t bottom,
                                 SDL_Rect& drawn, const uint8_t* rows) {
  drawn = SDL_Rect{0, 0, 0, 0};
  const TPresentLayout& l = layout_;
  const int32_t i0 = l.FirstColumn(left), i1 = l.FirstColumn(right);
  const int32_t j0 = l.FirstRow(top), j1 = l.FirstRow(bottom);
  if (i0 >= i1 || j0 >= j1) return true;
  SDL_Surface* s = surface_;
  if (!target_->Lock(s)) return false;
  const bool same = s->format->format == SDL_PIXELFORMAT_RGB565;
  const int32_t bpp = s->format->BytesPerPixel;
  uint8_t* base = static_cast<uint8_t*>(s->pixels) + static_cast<ptrdiff_t>(l.Y) * s->pitch +
                  static_cast<ptrdiff_t>(l.X + i0) * bpp;
  const size_t rowBytes = static_cast<size_t>(i1 - i0) * static_cast<size_t>(bpp);
  const bool unscaled = l.Width == pw_;
  int32_t lastSource = -1;
  uint8_t* lastRow = nullptr;
  for (int32_t j = j0; j < j1; ++j) {
    uint8_t* out = base + static_cast<ptrdiff_t>(j) * s->pitch;
    const int32_t sy = l.SourceRow(j);
    if (rows && !rows[sy]) continue;  // shows what it did
    if (sy == lastSource) {           // a repeated row: copy the one just made
      std::memcpy(out, lastRow, rowBytes);
      continue;
    }
    const uint16_t* in = picture_.data() + static_cast<size_t>(sy) * static_cast<size_t>(pw_);
    const uint16_t* scaled = in + i0;
    if (!unscaled) {
      // Scaled straight into the surface when it has the picture's format.
      uint16_t* to = same ? reinterpret_cast<uint16_t*>(out) : row_.data();
      const int32_t* column = columns_.data() + i0;
      for (int32_t n = i1 - i0, i = 0; i < n; ++i) to[i] = in[column[i]];
      scaled = to;
    }
    if (same) {
      if (unscaled) std::memcpy(out, scaled, rowBytes);
    } else
      SDL_ConvertPixels(i1 - i0, 1, SDL_PIXELFORMAT_RGB565, scaled, (i1 - i0) * 2,
                        s->format->format, out, s->pitch);
    lastSource = sy;
    lastRow = out;
  }
  target_->Unlock(s);
  drawn = SDL_Rect{l.X + i0, l.Y + j0, i1 - i0, j1 - j0};
  return true;
}

bool TFramebufferPresenter::DrawAll() {
  SDL_Surface* s = surface_;
  if (!target_->Lock(s)) return false;
  SDL_FillRect(s, nullptr, SDL_MapRGB(s->format, 0, 0, 0));
  target_->Unlock(s);
  SDL_Rect drawn;
  if (!Draw(0, 0, pw_, ph_, drawn)) return false;
  const SDL_Rect all{0, 0, sw_, sh_};
  target_->Show(&all, 1);
  return true;
}

void TFramebufferPresenter::Redraw() {
  bool relayout = false;
  if (Surface(relayout)) stale_ = !DrawAll();
}

void TFramebufferPresenter::Update(int32_t x, int32_t y, int32_t w, int32_t h,
                                   const uint8_t* pixels, int32_t pitch) {
  // Cut to the picture; the caller's rectangle lies inside it already.
  int32_t left = std::max(x, 0), top = std::max(y, 0);
  int32_t right = std::min(x + std::max(w, 0), pw_), bottom = std::min(y + std::max(h, 0), ph_);
  bool any = pixels && left < right && top < bottom;
  bool relayout = false;
  const bool surface = Surface(relayout);
  // Unscaled into a surface of the picture's format, a row that differs goes into the
  // window as it is taken in, while it is at hand: `direct` is picture row 0, column 0 there.
  uint8_t* direct = nullptr;
  SDL_Surface* s = surface_;
  if (any && surface && !relayout && !stale_ && layout_.Width == pw_ && layout_.Height == ph_ &&
      s->format->format == SDL_PIXELFORMAT_RGB565 && target_->Lock(s))
    direct = static_cast<uint8_t*>(s->pixels) + static_cast<ptrdiff_t>(layout_.Y) * s->pitch +
             static_cast<ptrdiff_t>(layout_.X) * 2;
  if (any) {
    // Only what differs from the copy is scaled and sent: a game presents its whole
    // display every frame, though most of it often stays as it was. The rows that differ
    // are marked, and the columns narrowed to those any of them differ in.
    changed_.assign(static_cast<size_t>(ph_), 0);
    int32_t first = bottom, last = top - 1, from = right, to = left;
    const size_t bytes = static_cast<size_t>(right - left) * 2;
    for (int32_t r = top; r < bottom; ++r) {
      uint16_t* mine = picture_.data() + static_cast<size_t>(r) * pw_ + left;
      const uint8_t* theirs =
          pixels + static_cast<ptrdiff_t>(r - y) * pitch + static_cast<ptrdiff_t>(left - x) * 2;
      if (std::memcmp(mine, theirs, bytes) == 0) continue;
      int32_t a = 0, b = right - left - 1;
      while (std::memcmp(mine + a, theirs + static_cast<size_t>(a) * 2, 2) == 0) ++a;
      while (std::memcmp(mine + b, theirs + static_cast<size_t>(b) * 2, 2) == 0) --b;
      from = std::min(from, left + a);
      to = std::max(to, left + b + 1);
      std::memcpy(mine, theirs, bytes);
      if (direct)
        std::memcpy(
            direct + static_cast<ptrdiff_t>(r) * s->pitch + static_cast<ptrdiff_t>(left) * 2,
            theirs, bytes);
      changed_[static_cast<size_t>(r)] = 1;
      first = std::min(first, r);
      last = r;
    }
    any = first <= last;
    if (any) left = from, right = to, top = first, bottom = last + 1;
  }
  if (direct) {
    target_->Unlock(s);
    if (!any) return;
    const SDL_Rect r{layout_.X + left, layout_.Y + top, right - left, bottom - top};
    target_->Show(&r, 1);
    return;
  }
  if (!surface) {
    stale_ = stale_ || any;  // the change is in the copy: shown whole when there is a surface
    return;
  }
  if (relayout || stale_) {
    stale_ = !DrawAll();
    return;
  }
  if (!any) return;
  SDL_Rect r;
  if (!Draw(left, top, right, bottom, r, changed_.data())) {
    stale_ = true;  // the change is in the copy: shown whole once the surface can be locked
    return;
  }
  if (r.w > 0 && r.h > 0) target_->Show(&r, 1);
}

}  // namespace vd
