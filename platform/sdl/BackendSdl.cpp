#include "valdrune/backend_sdl/BackendSdl.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "Present.h"
#include "XDesktop.h"
#include "XExit.h"
#include "valdrune/backend_sdl/FramebufferPresenter.h"
#include "valdrune/backend_sdl/JoystickSdl.h"
#include "valdrune/backend_sdl/PresentLayout.h"
#include "valdrune/backend_sdl/SdlKeys.h"
#include "valdrune/core/SysUtils.h"
#include "valdrune/graphics/Surface.h"
#include "valdrune/text/ErrorBox.h"
#include "valdrune/window/KeyCodes.h"

namespace vd {

namespace {

// Packs modifiers and mouse buttons into one mask: keys in bits 0 to 2, buttons in bits 3 to 5.
// The KMOD masks cover the left and right key alike. Ctrl with the left button held gives 4 + 8 =
// 12.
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

// Alt+Enter (either Enter) and F11, without Ctrl.
bool IsFullScreenToggle(const SDL_KeyboardEvent& key) {
#ifdef __EMSCRIPTEN__
  // The page decides how the canvas is shown.
  (void)key;
  return false;
#else
  const SDL_Scancode code = key.keysym.scancode;
  const uint16_t mod = key.keysym.mod;
  if (mod & KMOD_CTRL) return false;
  if (code == SDL_SCANCODE_F11) return true;
  return (code == SDL_SCANCODE_RETURN || code == SDL_SCANCODE_KP_ENTER) && (mod & KMOD_ALT);
#endif
}

// Waits (up to `timeoutMs`) until the window system has shown the window: its first
// exposure, left in the queue. A window manager ignores a full-screen request on a window
// it has not taken over yet, and SDL's show returns before that.
void WaitUntilShown(SDL_Window* window, uint32_t timeoutMs) {
  const uint32_t id = SDL_GetWindowID(window);
  const uint64_t deadline = SDL_GetTicks64() + timeoutMs;
  SDL_Event events[64];
  while (SDL_GetTicks64() < deadline) {
    SDL_PumpEvents();
    const int n = SDL_PeepEvents(events, 64, SDL_PEEKEVENT, SDL_WINDOWEVENT, SDL_WINDOWEVENT);
    for (int i = 0; i < n; ++i)
      if (events[i].window.windowID == id && events[i].window.event == SDL_WINDOWEVENT_EXPOSED)
        return;
    SDL_Delay(1);
  }
}

}  // namespace

struct TSdlBackend::TVideo {
  SDL_Window* window = nullptr;                        // owned
  SDL_Renderer* renderer = nullptr;                    // owned
  SDL_Texture* texture = nullptr;                      // owned
  std::unique_ptr<TFramebufferPresenter> framebuffer;  // instead of the renderer
  int32_t textureW = 0, textureH = 0;                  // the picture's size
  bool wholeNumbers = false;                           // whole-number scaling only
  TPresentLayout layout;      // the renderer's picture in the window, as last presented
  bool fullScreen = false;    // full screen (otherwise a window), as last asked
  bool coverDisplay = false;  // full screen without a window manager: a bare window
  // The window's size asked for on leaving full screen, asked again until this SDL tick
  // while the window does not have it, at most every kAskAgainMs.
  int32_t windowW = 0, windowH = 0, windowDisplay = 0;
  uint32_t keepSizeUntil = 0, lastAsked = 0;
  static constexpr uint32_t kKeepSizeMs = 2000, kAskAgainMs = 200;
  bool Presenting() const { return renderer || framebuffer; }
  // Where the picture lies in the window now, by the window's own size.
  const TPresentLayout& Layout() {
    if (framebuffer) return framebuffer->Layout();
    int w = 0, h = 0;
    if (renderer && SDL_GetRendererOutputSize(renderer, &w, &h) == 0)
      layout = TPresentLayout::Fit(textureW, textureH, w, h, wholeNumbers);
    return layout;
  }
  // A window position in the picture's pixels.
  void ToPicture(int32_t& x, int32_t& y) {
    const TPoint p = Layout().ToPicture(x, y);
    x = p.X;
    y = p.Y;
  }
};

TSdlBackend::TSdlBackend() : v_(std::make_unique<TVideo>()) {
  eventsUp_ = SDL_InitSubSystem(SDL_INIT_EVENTS) == 0;
  // Where SDL has no message box the box is drawn in the window: a game need not have
  // registered the text library's classes for its errors to be seen.
  if (!ErrorBoxDrawer()) SetErrorBoxDrawer(&RunErrorBox);
}

// The window and the joysticks go before the subsystems they rest on, and each subsystem is quit
// only if its start succeeded, because SDL counts starts and quits.
TSdlBackend::~TSdlBackend() {
  CloseWindow();
  joysticks_.reset();
  if (videoUp_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
  if (eventsUp_) SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

uint32_t TSdlBackend::Ticks() {
  // A clock of its own, whose milliseconds start at known instants, so that a wait can
  // end exactly where one starts.
  const auto t = std::chrono::steady_clock::now() - start_;
  return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(t).count());
}

// SDL's key array changes only when events are pumped, so the answer is as fresh as the last poll
// or wait. The array belongs to SDL and must not be freed.
bool TSdlBackend::ReadKeyboard(uint8_t state[256]) {
  int n = 0;
  const uint8_t* keys = SDL_GetKeyboardState(&n);
  FillVirtualKeyState(keys, n, (SDL_GetModState() & KMOD_NUM) != 0, state);
  return true;
}

bool TSdlBackend::ApplicationActive() {
  return v_->window && (SDL_GetWindowFlags(v_->window) & SDL_WINDOW_INPUT_FOCUS) != 0;
}

int TSdlBackend::JoystickCount() {
  if (!joysticks_) joysticks_ = std::make_unique<TSdlJoysticks>();
  return joysticks_->Count();
}

bool TSdlBackend::ReadJoystick(int index, TJoystickRaw& state) {
  if (!joysticks_) joysticks_ = std::make_unique<TSdlJoysticks>();
  return joysticks_->Read(index, state);
}

// A failed start is tried again on the next call; after a success the body is skipped, so the X11
// hook is installed once.
bool TSdlBackend::StartVideo() {
  if (!videoUp_) {
    videoUp_ = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    const char* driver = videoUp_ ? SDL_GetCurrentVideoDriver() : nullptr;
    if (driver && std::strcmp(driver, "x11") == 0) EndOnLostXDisplay();
  }
  return videoUp_;
}

// Needs a framebuffer or a renderer to exist. A texture of the right size is kept, so calling this
// for every frame is cheap.
bool TSdlBackend::MakeTexture(int32_t width, int32_t height) {
  if (v_->framebuffer) {
    v_->framebuffer->SetPictureSize(width, height);
    v_->textureW = width;
    v_->textureH = height;
    return true;
  }
  if (v_->texture && v_->textureW == width && v_->textureH == height) return true;
  if (v_->texture) SDL_DestroyTexture(v_->texture);
  v_->texture = SDL_CreateTexture(v_->renderer, SDL_PIXELFORMAT_RGB565, SDL_TEXTUREACCESS_STREAMING,
                                  width, height);
  // A failed creation records size 0, so the next call tries again and PresentSurface draws
  // nothing meanwhile.
  v_->textureW = v_->texture ? width : 0;
  v_->textureH = v_->texture ? height : 0;
  return v_->texture != nullptr;
}

bool TSdlBackend::OpenWindow(const TWindowSettings& s) {
  if (s.Width <= 0 || s.Height <= 0 || !StartVideo()) return false;
  v_->wholeNumbers = WholeNumberScaling(s.WholeNumberScale);
  const bool made = !v_->window;
  if (v_->window) {
    SDL_SetWindowTitle(v_->window, Cp1252ToUtf8(s.Caption).c_str());
    if (v_->renderer) SDL_RenderSetVSync(v_->renderer, s.WaitVBlank ? 1 : 0);
  } else if (!CreatePresentWindow(s)) {
    CloseWindow();
    return false;
  }
  if (v_->framebuffer) v_->framebuffer->SetWholeNumbers(v_->wholeNumbers);
  if (!MakeTexture(s.Width, s.Height)) {
    CloseWindow();
    return false;
  }
  // Shown only now, with the way it is drawn settled: SDL makes the X window again when
  // a renderer needs other flags, and input sent to the first one would be lost.
  SDL_ShowWindow(v_->window);
  // Full screen is asked for once the window is shown: a window manager ignores the
  // request on a window it has not taken over yet.
  if (made && s.FullScreen && WindowManagerRunning(v_->window)) WaitUntilShown(v_->window, 5000);
  if (!SetFullScreen(s.FullScreen, s.Width, s.Height, false)) {
    CloseWindow();
    return false;
  }
  // Keys arrive as key events only; no text input is wanted.
  SDL_StopTextInput();
  SDL_RaiseWindow(v_->window);
  return true;
}

bool TSdlBackend::SetFullScreen(bool fullScreen, int32_t width, int32_t height, bool largest) {
  SDL_Window* w = v_->window;
#ifdef __EMSCRIPTEN__
  // The page decides how large the canvas is shown.
  if (!fullScreen) {
    v_->fullScreen = false;
    return true;
  }
#endif
  const int display = std::max(SDL_GetWindowDisplayIndex(w), 0);
  if (fullScreen) {
    v_->keepSizeUntil = 0;
    SDL_SetWindowResizable(w, SDL_FALSE);
    if (WindowManagerRunning(w)) {
      if (SDL_SetWindowFullscreen(w, SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) return false;
    } else {
      // Without a window manager nobody honours a full-screen request (SDL would then
      // believe in a size the window does not have): a bare window covers the display.
      SDL_Rect d;
      if (SDL_GetDisplayBounds(display, &d) != 0) return false;
      SDL_SetWindowBordered(w, SDL_FALSE);
      SDL_SetWindowSize(w, d.w, d.h);
      SDL_SetWindowPosition(w, d.x, d.y);
      v_->coverDisplay = true;
    }
  } else {
    // The picture's size, or the largest whole multiple of it that the work area holds
    // with the window's frame.
    int32_t k = 1;
    SDL_Rect area;
    if (largest && SDL_GetDisplayUsableBounds(display, &area) == 0) {
      int top = 0, left = 0, bottom = 0, right = 0;
      SDL_GetWindowBordersSize(w, &top, &left, &bottom, &right);
      k = std::max<int32_t>(
          1, std::min((area.w - left - right) / width, (area.h - top - bottom) / height));
    }
    // From full screen the size and the place are set first, which SDL only notes for the
    // window to come back to: set on a window, SDL waits a moment for the window system
    // after each, and more when nothing changes.
    const bool wasFull = (SDL_GetWindowFlags(w) & SDL_WINDOW_FULLSCREEN) != 0;
    const auto place = [&] {
      SDL_SetWindowSize(w, width * k, height * k);
      SDL_SetWindowPosition(w, SDL_WINDOWPOS_CENTERED_DISPLAY(display),
                            SDL_WINDOWPOS_CENTERED_DISPLAY(display));
    };
    if (wasFull) {
      place();
      SDL_SetWindowFullscreen(w, 0);
      v_->windowW = width * k, v_->windowH = height * k, v_->windowDisplay = display;
      v_->lastAsked = SDL_GetTicks();
      v_->keepSizeUntil = v_->lastAsked + TVideo::kKeepSizeMs;
    }
    if (SDL_GetWindowFlags(w) & SDL_WINDOW_BORDERLESS) SDL_SetWindowBordered(w, SDL_TRUE);
    int ww = 0, wh = 0;
    SDL_GetWindowSize(w, &ww, &wh);
    if (!wasFull && (ww != width * k || wh != height * k || v_->coverDisplay)) place();
    SDL_SetWindowResizable(w, SDL_TRUE);
    v_->coverDisplay = false;
  }
  v_->fullScreen = fullScreen;
  return true;
}

void TSdlBackend::ToggleFullScreen() {
  if (!v_->window || v_->textureW <= 0) return;
  SetFullScreen(!v_->fullScreen, v_->textureW, v_->textureH, true);
  Redraw();
}

void TSdlBackend::KeepWindowSize() {
  SDL_Window* w = v_->window;
  if (!w || v_->keepSizeUntil == 0) return;
  const uint32_t now = SDL_GetTicks();
  int ww = 0, wh = 0;
  SDL_GetWindowSize(w, &ww, &wh);
  if (SDL_TICKS_PASSED(now, v_->keepSizeUntil) || (ww == v_->windowW && wh == v_->windowH)) {
    v_->keepSizeUntil = 0;
    return;
  }
  if ((SDL_GetWindowFlags(w) & SDL_WINDOW_FULLSCREEN) || now - v_->lastAsked < TVideo::kAskAgainMs)
    return;
  v_->lastAsked = now;
  SDL_SetWindowSize(w, v_->windowW, v_->windowH);
  SDL_SetWindowPosition(w, SDL_WINDOWPOS_CENTERED_DISPLAY(v_->windowDisplay),
                        SDL_WINDOWPOS_CENTERED_DISPLAY(v_->windowDisplay));
}

void TSdlBackend::Redraw() {
  if (v_->framebuffer) return v_->framebuffer->Redraw();
  if (v_->renderer && v_->texture) Upload(0, 0, 0, 0, nullptr, 0);
}

bool TSdlBackend::CreatePresentWindow(const TWindowSettings& s) {
  const bool framebuffer = ChoosePresentPath() == TPresentPath::Framebuffer;
  // Pixel art stays sharp when the picture is scaled to the screen.
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  // Must be set before the window is made: the window's surface is then its own X
  // framebuffer, not a texture of a renderer.
  if (framebuffer) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  const std::string caption = Cp1252ToUtf8(s.Caption);
  const auto create = [&](uint32_t flags) {
    return SDL_CreateWindow(caption.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                            s.Width, s.Height, SDL_WINDOW_HIDDEN | flags);
  };
  if (framebuffer) {
    v_->window = create(0);
    if (!v_->window) return false;
    v_->framebuffer = std::make_unique<TFramebufferPresenter>(
        std::make_unique<TSdlWindowFramebuffer>(v_->window));
    return true;
  }
  // OpenGL from the start, as the renderer will want it.
  v_->window = create(SDL_WINDOW_OPENGL);
  if (!v_->window) v_->window = create(0);
  if (!v_->window) return false;
  const uint32_t vsync = s.WaitVBlank ? SDL_RENDERER_PRESENTVSYNC : 0;
  v_->renderer = SDL_CreateRenderer(v_->window, -1, vsync);
  if (!v_->renderer) v_->renderer = SDL_CreateRenderer(v_->window, -1, SDL_RENDERER_SOFTWARE);
  return v_->renderer != nullptr;
}

// The order matters: destroying a renderer also frees its textures, and the presenter was made on
// the window, so the window goes last. Clearing the pointers makes a second call harmless, as when
// the destructor follows a failed open.
void TSdlBackend::CloseWindow() {
  if (v_->texture) SDL_DestroyTexture(v_->texture);
  if (v_->renderer) SDL_DestroyRenderer(v_->renderer);
  v_->framebuffer.reset();
  if (v_->window) SDL_DestroyWindow(v_->window);
  v_->texture = nullptr;
  v_->renderer = nullptr;
  v_->window = nullptr;
  v_->textureW = v_->textureH = 0;
}

void TSdlBackend::SetWindowCaption(const std::string& caption) {
  if (v_->window) SDL_SetWindowTitle(v_->window, Cp1252ToUtf8(caption).c_str());
}

bool TSdlBackend::PollEvent(TWindowEvent& ev) {
  using K = TWindowEvent::TKind;
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    ev = TWindowEvent{};
    switch (e.type) {
      case SDL_QUIT:
        ev.Kind = K::Quit;
        ++quits_;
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
        if (e.window.event == SDL_WINDOWEVENT_EXPOSED ||
            e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
          KeepWindowSize();
          // The picture is laid out for the window's new size and shown whole at once,
          // before the program composes its next one.
          Redraw();
          ev.Kind = K::Expose;
          return true;
        }
        break;
      case SDL_MOUSEMOTION:
        ev.Kind = K::MouseMove;
        ev.X = e.motion.x;
        ev.Y = e.motion.y;
        v_->ToPicture(ev.X, ev.Y);
        ev.Shift = ShiftBits(static_cast<uint16_t>(SDL_GetModState()), e.motion.state);
        return true;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP: {
        const int32_t b = ButtonIndex(e.button.button);
        if (b < 0) break;
        ev.Kind = e.type == SDL_MOUSEBUTTONDOWN ? K::MouseDown : K::MouseUp;
        ev.Button = b;
        ev.X = e.button.x;
        ev.Y = e.button.y;
        v_->ToPicture(ev.X, ev.Y);
        ev.Shift = ShiftBits(static_cast<uint16_t>(SDL_GetModState()),
                             SDL_GetMouseState(nullptr, nullptr));
        return true;
      }
      case SDL_KEYDOWN:
      case SDL_KEYUP: {
        if (IsFullScreenToggle(e.key)) {
          // Alt+Enter and F11 switch between full screen and a window; the game never
          // sees them.
          if (e.type == SDL_KEYDOWN && !e.key.repeat) ToggleFullScreen();
          break;
        }
        const uint8_t vk = GenericVirtualKey(
            ScancodeToVirtualKey(e.key.keysym.scancode, (e.key.keysym.mod & KMOD_NUM) != 0));
        if (vk == 0) break;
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
  if (timeoutMs == kWaitForever) return SDL_WaitEvent(nullptr) == 1;
  using std::chrono::milliseconds;
  const auto now = std::chrono::steady_clock::now();
  // The instant Ticks() reaches its value now plus the timeout.
  const auto deadline =
      start_ + std::chrono::floor<milliseconds>(now - start_) + milliseconds(timeoutMs);
  if (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT)) return true;
  // On X: what comes on the connection is read; it may be nothing SDL hands on (a reply,
  // an event it drops), and then the wait goes on. Events other threads push meanwhile wait
  // for the caller's next poll.
  for (int r; v_->window && (r = WaitForX(v_->window, deadline)) >= 0;) {
    if (r == 0) return false;
    SDL_PumpEvents();
    if (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT)) return true;
  }
  for (;;) {
    const auto left = deadline - std::chrono::steady_clock::now();
    if (left <= left.zero()) return false;
    const auto ms = std::chrono::floor<milliseconds>(left).count();
    if (ms < 2) break;
    // SDL's wait takes whole milliseconds and wakes up to one late: all but the last.
    if (SDL_WaitEventTimeout(nullptr, static_cast<int>(ms - 1)) == 1) return true;
  }
  // An event that comes in the last stretch waits for the caller's next poll, right after.
  std::this_thread::sleep_until(deadline);
  return false;
}

void TSdlBackend::Upload(int32_t x, int32_t y, int32_t w, int32_t h, const uint8_t* pixels,
                         int32_t pitch) {
  KeepWindowSize();
  if (v_->framebuffer) return v_->framebuffer->Update(x, y, w, h, pixels, pitch);
  if (w > 0 && h > 0) {
    const SDL_Rect r{x, y, w, h};
    SDL_UpdateTexture(v_->texture, &r, pixels, pitch);
  }
  SDL_SetRenderDrawColor(v_->renderer, 0, 0, 0, 255);
  SDL_RenderClear(v_->renderer);
  const TPresentLayout& l = v_->Layout();
  const SDL_Rect place{l.X, l.Y, l.Width, l.Height};
  SDL_RenderCopy(v_->renderer, v_->texture, nullptr, &place);
  SDL_RenderPresent(v_->renderer);
}

void TSdlBackend::Present(const TDirectDrawSurface& picture, const TRect& changed) {
  if (!v_->Presenting() || picture.Empty() || picture.PixelFormat() != TSurfacePixelFormat::RGB565)
    return;
  if (!MakeTexture(picture.Width(), picture.Height())) return;
  // On a 640 x 480 picture, a change from (-5, 10) to (50, 700) is cut to (0, 10) to (50, 480), so
  // 50 x 470 pixels are uploaded.
  TRect r = changed;
  r.Left = std::max(r.Left, 0);
  r.Top = std::max(r.Top, 0);
  r.Right = std::min(r.Right, picture.Width());
  r.Bottom = std::min(r.Bottom, picture.Height());
  if (r.IsEmpty()) return Upload(0, 0, 0, 0, nullptr, 0);
  // RGB565 takes two bytes a pixel, hence the doubled left offset; the pitch leads from row to
  // row.
  Upload(r.Left, r.Top, r.Width(), r.Height(),
         picture.ScanLine(r.Top) + static_cast<size_t>(r.Left) * 2, picture.Pitch());
}

void TSdlBackend::PresentSurface(const TDirectDrawSurface& source, const TRect& sourceRect,
                                 TPoint dest) {
  if (!v_->Presenting() || v_->textureW == 0 || source.PixelFormat() != TSurfacePixelFormat::RGB565)
    return;
  // The same cuts as the window picture's: the source to its surface, then the
  // destination to the texture.
  TRect src = sourceRect;
  // Cutting one side moves the other by the same amount, so pixels keep their place: a source left
  // of -4 with destination 10 becomes 0 and 14.
  if (src.Left < 0) dest.X -= src.Left, src.Left = 0;
  if (src.Top < 0) dest.Y -= src.Top, src.Top = 0;
  src.Right = std::min(src.Right, source.Width());
  src.Bottom = std::min(src.Bottom, source.Height());
  if (dest.X < 0) src.Left -= dest.X, dest.X = 0;
  if (dest.Y < 0) src.Top -= dest.Y, dest.Y = 0;
  // The right and bottom cuts need the final left, top and destination, so they come last. At
  // destination 600 on a 640 wide texture, a source from 0 to 100 ends at 40.
  src.Right = std::min(src.Right, src.Left + v_->textureW - dest.X);
  src.Bottom = std::min(src.Bottom, src.Top + v_->textureH - dest.Y);
  if (src.IsEmpty()) return Upload(0, 0, 0, 0, nullptr, 0);
  Upload(dest.X, dest.Y, src.Width(), src.Height(),
         source.ScanLine(src.Top) + static_cast<size_t>(src.Left) * 2, source.Pitch());
}

void TSdlBackend::ShowErrorBox(const std::string& caption, const std::string& text) {
  // VALDRUNE_ERRORBOX=drawn skips the system's box, to see the drawn one on any display.
  const char* mode = std::getenv("VALDRUNE_ERRORBOX");
  const bool drawnOnly = mode && std::strcmp(mode, "drawn") == 0;
  if (!drawnOnly && StartVideo() &&
      SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, Cp1252ToUtf8(caption).c_str(),
                               Cp1252ToUtf8(text).c_str(), v_->window) == 0)
    return;
  // No message system (e.g. an X server without core fonts): the line goes to stderr and
  // the box is drawn in the game's window, so a player still sees it.
  TBackend::ShowErrorBox(caption, text);
  if (v_->window && v_->textureW > 0 && v_->textureH > 0)
    if (TErrorBoxDrawer draw = ErrorBoxDrawer()) {
      const uint32_t quitsBefore = quits_;
      draw(*this, v_->textureW, v_->textureH, caption, text);
      // Closing the window closed the box; the program is still to be told.
      if (quits_ != quitsBefore) {
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);
      }
    }
}

std::unique_ptr<TAudioOutput> TSdlBackend::OpenAudioOutput() {
  return MakeSdlAudioOutput();
}

void TSdlBackend::SetCursorVisible(bool visible) {
  // Before video is up the request is dropped, not remembered.
  if (videoUp_) SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
}

}  // namespace vd
