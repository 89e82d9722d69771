/*
 * Runs the window, its events, the clock and the input devices on SDL2. OpenWindow builds a
 * window, a renderer and a streaming RGB565 texture that holds the picture; Present and
 * PresentSurface cut their rectangle to fit, and Upload copies it into the texture and shows the
 * whole texture. PollEvent translates SDL events into TWindowEvent, while WaitEvent only waits and
 * leaves the event queued. Video and joysticks are started on first need, the event system in the
 * constructor.
 */
#include "platform/BackendSdl.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>

#include "platform/JoystickSdl.h"
#include "platform/KeyCodes.h"
#include "platform/Surface.h"
#include "platform/SysUtils.h"

namespace vd {

namespace {

// The KMOD masks cover the left and right key alike. Shift held with the left mouse button gives 1
// + 8 = 9.
uint32_t ShiftBits(uint16_t mod, uint32_t buttons) {
  uint32_t s = 0;
  if (mod & KMOD_SHIFT) s |= 1u << 0;
  if (mod & KMOD_ALT) s |= 1u << 1;
  if (mod & KMOD_CTRL) s |= 1u << 2;
  if (buttons & SDL_BUTTON_LMASK) s |= 1u << 3;
  if (buttons & SDL_BUTTON_RMASK) s |= 1u << 4;
  if (buttons & SDL_BUTTON_MMASK) s |= 1u << 5;
  return s;
}

// 0 left, 1 right, 2 middle; -1 for the other buttons, which the window system ignores.
int32_t ButtonIndex(uint8_t sdlButton) {
  switch (sdlButton) {
    case SDL_BUTTON_LEFT:
      return 0;
    case SDL_BUTTON_RIGHT:
      return 1;
    case SDL_BUTTON_MIDDLE:
      return 2;
    default:
      return -1;
  }
}

}  // namespace

TSdlBackend::TSdlBackend() {
  eventsUp_ = SDL_InitSubSystem(SDL_INIT_EVENTS) == 0;
}

TSdlBackend::~TSdlBackend() {
  // The window and the joysticks go before the SDL subsystems are shut down. Each subsystem is
  // quit only if its start succeeded, because SDL counts starts and quits.
  CloseWindow();
  joysticks_.reset();
  if (videoUp_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  if (eventsUp_) SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

uint32_t TSdlBackend::Ticks() {
  // The cut to 32 bits wraps after about 49.7 days; unsigned subtraction of two readings still
  // gives the right interval across the wrap.
  return static_cast<uint32_t>(SDL_GetTicks64());
}

bool TSdlBackend::ReadKeyboard(uint8_t state[256]) {
  int n = 0;
  // SDL owns this array and refreshes it when events are pumped, so keys change here only while
  // events are being polled or waited for.
  const uint8_t* keys = SDL_GetKeyboardState(&n);
  FillVirtualKeyState(keys, n, (SDL_GetModState() & KMOD_NUM) != 0, state);
  return true;
}

bool TSdlBackend::ApplicationActive() {
  // Without a window the answer is false, so devices bound by ActiveOnly give no states until one
  // is open.
  return window_ && (SDL_GetWindowFlags(window_) & SDL_WINDOW_INPUT_FOCUS) != 0;
}

int TSdlBackend::JoystickCount() {
  if (!joysticks_) joysticks_ = std::make_unique<TSdlJoysticks>();
  return joysticks_->Count();
}

bool TSdlBackend::ReadJoystick(int index, TJoystickRaw& state) {
  if (!joysticks_) joysticks_ = std::make_unique<TSdlJoysticks>();
  return joysticks_->Read(index, state);
}

bool TSdlBackend::StartVideo() {
  // A failed start is tried again at the next call; a successful one is not repeated, which keeps
  // the single quit in the destructor balanced.
  if (!videoUp_) videoUp_ = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
  return videoUp_;
}

bool TSdlBackend::MakeTexture(int32_t width, int32_t height) {
  if (texture_ && textureW_ == width && textureH_ == height) return true;
  if (texture_) SDL_DestroyTexture(texture_);
  texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB565, SDL_TEXTUREACCESS_STREAMING,
                               width, height);
  // After a failure the texture is null and its size 0, so the next call tries again.
  textureW_ = texture_ ? width : 0;
  textureH_ = texture_ ? height : 0;
  return texture_ != nullptr;
}

bool TSdlBackend::OpenWindow(const TWindowSettings& s) {
  if (s.Width <= 0 || s.Height <= 0 || !StartVideo()) return false;
  // Pixel art stays sharp when the picture is scaled to the screen.
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  const uint32_t full = s.FullScreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0;
  // An open window keeps its renderer and is only adjusted. The size is set after full screen has
  // been left.
  if (window_) {
    if (SDL_SetWindowFullscreen(window_, full) != 0) return false;
    if (!s.FullScreen) SDL_SetWindowSize(window_, s.Width, s.Height);
    SDL_SetWindowTitle(window_, Cp1252ToUtf8(s.Caption).c_str());
    SDL_RenderSetVSync(renderer_, s.WaitVBlank ? 1 : 0);
  } else {
    window_ = SDL_CreateWindow(Cp1252ToUtf8(s.Caption).c_str(), SDL_WINDOWPOS_CENTERED,
                               SDL_WINDOWPOS_CENTERED, s.Width, s.Height, full | SDL_WINDOW_SHOWN);
    if (!window_) return false;
    const uint32_t vsync = s.WaitVBlank ? SDL_RENDERER_PRESENTVSYNC : 0;
    renderer_ = SDL_CreateRenderer(window_, -1, vsync);
    // The second attempt takes the software renderer and gives up the wait for the vertical blank.
    if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer_) {
      CloseWindow();
      return false;
    }
  }
  // The picture keeps its own pixels; the renderer scales it to the window, keeping its
  // proportions, and mouse positions come back in the picture's pixels.
  SDL_RenderSetLogicalSize(renderer_, s.Width, s.Height);
  if (!MakeTexture(s.Width, s.Height)) {
    CloseWindow();
    return false;
  }
  // Keys arrive as key events only; no text input is wanted.
  SDL_StopTextInput();
  SDL_RaiseWindow(window_);
  return true;
}

void TSdlBackend::CloseWindow() {
  // Taken down in reverse order of creation, since the texture belongs to the renderer and the
  // renderer to the window. The pointers are cleared so that a second call, such as the
  // destructor's, finds nothing to free.
  if (texture_) SDL_DestroyTexture(texture_);
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (window_) SDL_DestroyWindow(window_);
  texture_ = nullptr;
  renderer_ = nullptr;
  window_ = nullptr;
  textureW_ = textureH_ = 0;
}

void TSdlBackend::SetWindowCaption(const std::string& caption) {
  if (window_) SDL_SetWindowTitle(window_, Cp1252ToUtf8(caption).c_str());
}

bool TSdlBackend::PollEvent(TWindowEvent& ev) {
  using K = TWindowEvent::TKind;
  SDL_Event e;
  // Events with no counterpart are dropped and the loop goes on, so false means that SDL's queue
  // has run empty.
  while (SDL_PollEvent(&e)) {
    ev = TWindowEvent{};
    switch (e.type) {
      case SDL_QUIT:
        ev.Kind = K::Quit;
        return true;
      case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
          ev.Kind = K::FocusGained;
          return true;
        }
        if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
          ev.Kind = K::FocusLost;
          return true;
        }
        // A size change also asks for a repaint, because the picture is then scaled anew.
        if (e.window.event == SDL_WINDOWEVENT_EXPOSED ||
            e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
          ev.Kind = K::Expose;
          return true;
        }
        break;
      case SDL_MOUSEMOTION:
        ev.Kind = K::MouseMove;
        ev.X = e.motion.x;
        ev.Y = e.motion.y;
        ev.Shift = ShiftBits(static_cast<uint16_t>(SDL_GetModState()), e.motion.state);
        return true;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP: {
        const int32_t b = ButtonIndex(e.button.button);
        // Leaves the switch, not the loop: the next event is tried.
        if (b < 0) break;
        ev.Kind = e.type == SDL_MOUSEBUTTONDOWN ? K::MouseDown : K::MouseUp;
        ev.Button = b;
        ev.X = e.button.x;
        ev.Y = e.button.y;
        // A button event names only its own button, so the set of held buttons is asked of SDL; a
        // motion event carries that set itself.
        ev.Shift = ShiftBits(static_cast<uint16_t>(SDL_GetModState()),
                             SDL_GetMouseState(nullptr, nullptr));
        return true;
      }
      case SDL_KEYDOWN:
      case SDL_KEYUP: {
        const uint8_t vk = GenericVirtualKey(
            ScancodeToVirtualKey(e.key.keysym.scancode, (e.key.keysym.mod & KMOD_NUM) != 0));
        if (vk == 0) break;
        // SDL repeats key-down events while a key is held, and the repeats are passed on as
        // further KeyDown events.
        ev.Kind = e.type == SDL_KEYDOWN ? K::KeyDown : K::KeyUp;
        ev.Key = vk;
        ev.Shift = ShiftBits(e.key.keysym.mod, 0);
        return true;
      }
      default:
        break;
    }
  }
  return false;
}

bool TSdlBackend::WaitEvent(uint32_t timeoutMs) {
  if (!eventsUp_) return false;
  // The null argument leaves the event in the queue for PollEvent. An event that PollEvent drops
  // also ends the wait, so true does not promise that PollEvent will return one.
  if (timeoutMs == kWaitForever) return SDL_WaitEvent(nullptr) == 1;
  // Kept in 64 bits, so the deadline does not wrap as Ticks() does.
  const uint64_t deadline = SDL_GetTicks64() + timeoutMs;
  for (;;) {
    const uint64_t now = SDL_GetTicks64();
    if (now >= deadline) return false;
    const uint64_t left = deadline - now;
    if (left > 1) {
      // SDL's wait wakes up to a millisecond late: sleep all but the last one.
      if (SDL_WaitEventTimeout(nullptr, static_cast<int>(left - 1)) == 1) return true;
    } else {
      // The last millisecond is spent polling: of a 16 ms wait, SDL sleeps up to 15.
      // SDL_PeepEvents does not gather new input itself, hence the pump.
      SDL_PumpEvents();
      if (SDL_PeepEvents(nullptr, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) return true;
    }
  }
}

void TSdlBackend::Upload(int32_t x, int32_t y, int32_t w, int32_t h, const uint8_t* pixels,
                         int32_t pitch) {
  // An empty area skips the copy but still shows the texture again. Everything is redrawn because
  // SDL does not keep the back buffer after a present; the clear blackens the borders around a
  // scaled picture.
  if (w > 0 && h > 0) {
    const SDL_Rect r{x, y, w, h};
    SDL_UpdateTexture(texture_, &r, pixels, pitch);
  }
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
  SDL_RenderPresent(renderer_);
}

void TSdlBackend::Present(const TDirectDrawSurface& picture, const TRect& changed) {
  if (!renderer_ || picture.Empty() || picture.PixelFormat() != TSurfacePixelFormat::RGB565) return;
  if (!MakeTexture(picture.Width(), picture.Height())) return;
  TRect r = changed;
  r.Left = std::max(r.Left, 0);
  r.Top = std::max(r.Top, 0);
  r.Right = std::min(r.Right, picture.Width());
  r.Bottom = std::min(r.Bottom, picture.Height());
  if (r.IsEmpty()) return Upload(0, 0, 0, 0, nullptr, 0);
  // RGB565 takes two bytes a pixel, so a left edge of 10 starts 20 bytes into the row; the pitch
  // leads from row to row of the full picture.
  Upload(r.Left, r.Top, r.Width(), r.Height(),
         picture.ScanLine(r.Top) + static_cast<size_t>(r.Left) * 2, picture.Pitch());
}

void TSdlBackend::PresentSurface(const TDirectDrawSurface& source, const TRect& sourceRect,
                                 TPoint dest) {
  if (!renderer_ || !texture_ || source.PixelFormat() != TSurfacePixelFormat::RGB565) return;
  // The same cuts as the window picture's: the source to its surface, then the
  // destination to the texture.
  TRect src = sourceRect;
  // Cutting the source moves the destination by the same amount: Left = -5 with dest.X = 20
  // becomes Left = 0 with dest.X = 25. The destination must be moved before Left is reset.
  if (src.Left < 0) dest.X -= src.Left, src.Left = 0;
  if (src.Top < 0) dest.Y -= src.Top, src.Top = 0;
  src.Right = std::min(src.Right, source.Width());
  src.Bottom = std::min(src.Bottom, source.Height());
  // The reverse cut: dest.X = -3 skips three source columns and starts at 0.
  if (dest.X < 0) src.Left -= dest.X, dest.X = 0;
  if (dest.Y < 0) src.Top -= dest.Y, dest.Y = 0;
  // Uses the edges already corrected above. With a texture 800 wide, dest.X = 790 and Left = 0, at
  // most 10 columns remain.
  src.Right = std::min(src.Right, src.Left + textureW_ - dest.X);
  src.Bottom = std::min(src.Bottom, src.Top + textureH_ - dest.Y);
  if (src.IsEmpty()) return Upload(0, 0, 0, 0, nullptr, 0);
  Upload(dest.X, dest.Y, src.Width(), src.Height(),
         source.ScanLine(src.Top) + static_cast<size_t>(src.Left) * 2, source.Pitch());
}

void TSdlBackend::ShowErrorBox(const std::string& caption, const std::string& text) {
  // Works without a main window, as window_ may be null and the box then has no parent. If SDL
  // cannot show it, the base class's version takes over.
  if (StartVideo() && SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, Cp1252ToUtf8(caption).c_str(),
                                               Cp1252ToUtf8(text).c_str(), window_) == 0)
    return;
  TBackend::ShowErrorBox(caption, text);
}

void TSdlBackend::SetCursorVisible(bool visible) {
  if (videoUp_) SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
}

}  // namespace vd
