// The real window on an X display: the back surface and the side panel are captured from
// the screen where they belong. Fails when there is no display.
#include <SDL.h>
#include <gtest/gtest.h>

#include <unistd.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "valdrune/backend/HeadlessBackend.h"
#include "valdrune/backend_sdl/BackendSdl.h"
#include "valdrune/dx/Display.h"
#include "valdrune/graphics/Picture.h"
#include "valdrune/graphics/Surface.h"
#include "valdrune/test/Headless.h"
#include "valdrune/text/ErrorBox.h"
#include "valdrune/text/Label.h"
#include "valdrune/text/Registration.h"
#include "valdrune/window/Forms.h"

namespace vd {
namespace {

// One colour everywhere.
class TSolid : public TGraphic {
 public:
  TSolid(int32_t w, int32_t h, uint32_t rgb) : w_(w), h_(h), rgb_(rgb) {}
  int32_t Width() const override { return w_; }
  int32_t Height() const override { return h_; }
  void ReadData(TStream&) override {}
  void WriteData(TStream&) const override {}
  void ReadPixels(const TRect& rect, uint32_t* dst) const override {
    for (int64_t i = 0, n = int64_t{rect.Width()} * rect.Height(); i < n; ++i) dst[i] = rgb_;
  }

 private:
  int32_t w_, h_;
  uint32_t rgb_;
};

// The root window as `xwd -root` writes it: 16-bit pixels only.
struct TCapture {
  int32_t Width = 0, Height = 0;
  std::vector<uint16_t> Pixels;
  uint16_t At(int32_t x, int32_t y) const {
    return Pixels[static_cast<size_t>(y) * static_cast<size_t>(Width) + static_cast<size_t>(x)];
  }
};

uint32_t Be32(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t{b[at]} << 24 | uint32_t{b[at + 1]} << 16 | uint32_t{b[at + 2]} << 8 | b[at + 3];
}

bool CaptureScreen(TCapture& out, std::string& why) {
  char path[] = "/tmp/vd_xwd_XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) {
    why = "no temporary file";
    return false;
  }
  close(fd);
  const std::string cmd = std::string("xwd -root -silent -out ") + path;
  const int rc = std::system(cmd.c_str());
  std::ifstream f(path, std::ios::binary);
  std::vector<uint8_t> b((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  std::remove(path);
  if (rc != 0 || b.size() < 100) {
    why = "xwd failed";
    return false;
  }
  const uint32_t headerSize = Be32(b, 0), depthBits = Be32(b, 44), width = Be32(b, 16),
                 height = Be32(b, 20), byteOrder = Be32(b, 28), bytesPerLine = Be32(b, 48),
                 ncolors = Be32(b, 76);
  if (depthBits != 16) {
    why = "the screen is not 16 bits per pixel";
    return false;
  }
  const size_t data = size_t{headerSize} + size_t{ncolors} * 12;
  if (b.size() < data + size_t{bytesPerLine} * height) {
    why = "short capture";
    return false;
  }
  out.Width = static_cast<int32_t>(width);
  out.Height = static_cast<int32_t>(height);
  out.Pixels.resize(size_t{width} * height);
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) {
      const size_t at = data + size_t{y} * bytesPerLine + size_t{x} * 2;
      out.Pixels[size_t{y} * width + x] = byteOrder == 0
                                              ? static_cast<uint16_t>(b[at] | b[at + 1] << 8)
                                              : static_cast<uint16_t>(b[at] << 8 | b[at + 1]);
    }
  return true;
}

// Within one step of 5-6-5 per channel (renderers may round on the way to the screen).
bool Near565(uint16_t a, uint16_t b) {
  auto d = [](int x, int y) { return x > y ? x - y : y - x; };
  return d(a >> 11, b >> 11) <= 1 && d((a >> 5) & 63, (b >> 5) & 63) <= 1 && d(a & 31, b & 31) <= 1;
}

struct Probe {
  int32_t x, y;
  uint16_t expected;
};
const Probe kProbes[] = {
    {100, 100, 0xF800}, {450, 120, 0x07E0}, {120, 450, 0x001F}, {599, 599, 0xFFE0},
    {600, 0, 0x8408},   {799, 599, 0x8408}, {650, 450, 0x8408}, {700, 100, 0x8408},
};

// Shows the demo's window layout (back surface in four colours, side panel, arrow label)
// drawn the way `path` names (VALDRUNE_PRESENT) and captures the screen once every probe
// shows its colour; false, with the reason, when that does not happen.
bool ShowAndCapture(const char* path, TCapture& cap, std::string& failure) {
  setenv("VALDRUNE_PRESENT", path, 1);
  SetBackend(std::make_unique<TSdlBackend>());
  Application().Reset();
  Application().Title = "Dezuve_VoZ";

  TForm* form = nullptr;
  Application().CreateForm(form);
  if (!form) {
    failure = "no form";
    return false;
  }
  form->SetCaption("Valdrune 1.03b");
  form->BorderStyle = TFormBorderStyle::bsNone;
  form->SetBounds(192, 83, 792, 573);
  auto* image = new TImage(form);
  image->SetBounds(592, 0, 200, 573);
  image->SetAlign(TAlign::alRight);
  image->Picture()->SetGraphic(std::make_unique<TSolid>(200, 600, 0x848242));  // 5-6-5 0x8408
  image->SetParent(form);
  auto* label = new TLabel(form);
  label->SetBounds(688, 232, 18, 34);
  label->Transparent = true;
  label->Font()->Name = "Symbol";
  label->Font()->Charset = SYMBOL_CHARSET;
  label->Font()->Height = -27;
  label->Font()->Style = {TFontStyle::fsBold};
  label->SetCaption("\xAD");
  label->SetParent(form);
  auto* draw = new TDXDraw(form);
  draw->SetParent(form);
  draw->Options = {TDXDrawOption::doFullScreen};
  try {
    draw->Initialize();
  } catch (const std::exception& e) {
    failure = e.what();
    return false;
  }
  draw->SetCursor(crNone);

  // Four quadrants of exact 5-6-5 colours.
  TDirectDrawSurface& back = *draw->Surface();
  const uint16_t colours[4] = {0xF800, 0x07E0, 0x001F, 0xFFE0};
  for (int q = 0; q < 4; ++q) {
    const TRect r = Bounds((q % 2) * 300, (q / 2) * 300, 300, 300);
    back.Fill(colours[q], &r);
  }
  form->Show();

  // A full-screen window gets its focus a little after it appears; the picture is
  // presented again while waiting, as the frame cycle would. The deadlines are generous:
  // a loaded machine can take seconds for each step.
  const uint64_t focusStart = SDL_GetTicks64();
  while (!Backend().ApplicationActive() && SDL_GetTicks64() - focusStart < 30000) {
    Application().ProcessMessages();
    form->UpdateWindow();
    draw->Flip();
    SDL_Delay(20);
  }

  std::string why, last;
  bool ok = false;
  const uint64_t captureStart = SDL_GetTicks64();
  int attempts = 0;
  while (!ok && SDL_GetTicks64() - captureStart < 60000) {
    ++attempts;
    Application().ProcessMessages();
    form->InvalidateWindow();
    form->UpdateWindow();
    draw->Flip();
    SDL_Delay(100);
    if (!CaptureScreen(cap, why)) {
      last = why;
      continue;
    }
    if (cap.Width != 800 || cap.Height != 600) {
      last = "the screen is " + std::to_string(cap.Width) + "x" + std::to_string(cap.Height);
      break;
    }
    ok = true;
    for (const Probe& p : kProbes)
      if (!Near565(cap.At(p.x, p.y), p.expected)) {
        ok = false;
        char text[96];
        std::snprintf(text, sizeof text, "(%d, %d): expected %04X, got %04X", p.x, p.y, p.expected,
                      cap.At(p.x, p.y));
        last = text;
        break;
      }
  }
  if (!ok)
    failure = std::string(path) + ": waited " + std::to_string(SDL_GetTicks64() - captureStart) +
              " ms for the screen to show the window's picture (" + std::to_string(attempts) +
              " captures; the window " + (Backend().ApplicationActive() ? "has" : "never had") +
              " the focus); the last: " + last;
  Application().Reset();
  test::InstallHeadless();
  unsetenv("VALDRUNE_PRESENT");
  return ok;
}

class XvfbWindowTest : public testing::TestWithParam<const char*> {};

TEST_P(XvfbWindowTest, TheWindowShowsTheBackSurfaceAndTheSidePanel) {
  ASSERT_TRUE(std::getenv("DISPLAY")) << "needs an X display (the test command starts one)";
  TCapture cap;
  std::string failure;
  ASSERT_TRUE(ShowAndCapture(GetParam(), cap, failure)) << failure;

  // The arrow: dark ink inside the label's place over the panel's colour, none beside it.
  int32_t ink = 0;
  for (int32_t y = 232; y < 266; ++y)
    for (int32_t x = 688; x < 706; ++x)
      if (Near565(cap.At(x, y), 0x0000)) ++ink;
  EXPECT_GT(ink, 20);
  EXPECT_TRUE(Near565(cap.At(684, 250), 0x8408));
}

INSTANTIATE_TEST_SUITE_P(Paths, XvfbWindowTest, testing::Values("renderer", "framebuffer"));

TEST(XvfbPresentTest, TheFramebufferShowsTheRenderersPixels) {
  ASSERT_TRUE(std::getenv("DISPLAY")) << "needs an X display (the test command starts one)";
  TCapture viaRenderer, viaFramebuffer;
  std::string failure;
  ASSERT_TRUE(ShowAndCapture("renderer", viaRenderer, failure)) << failure;
  ASSERT_TRUE(ShowAndCapture("framebuffer", viaFramebuffer, failure)) << failure;
  int64_t differ = 0;
  std::string first;
  for (int32_t y = 0; y < viaRenderer.Height; ++y)
    for (int32_t x = 0; x < viaRenderer.Width; ++x)
      if (viaRenderer.At(x, y) != viaFramebuffer.At(x, y) && differ++ == 0) {
        char text[96];
        std::snprintf(text, sizeof text, "first at (%d, %d): %04X vs %04X", x, y,
                      viaRenderer.At(x, y), viaFramebuffer.At(x, y));
        first = text;
      }
  EXPECT_EQ(differ, 0) << first;
}

// With the system's box turned off, the box is drawn in the window and a pressed Enter
// closes it; the key pressed after it is left for the game.
TEST(XvfbErrorBoxTest, TheDrawnBoxShowsInTheWindowUntilEnter) {
  ASSERT_TRUE(std::getenv("DISPLAY")) << "needs an X display (the test command starts one)";
  setenv("VALDRUNE_ERRORBOX", "drawn", 1);
  RegisterTextClasses();
  SetBackend(std::make_unique<TSdlBackend>());
  TWindowSettings w;
  w.Width = 800;
  w.Height = 600;
  w.Caption = "Dezuve_VoZ";
  ASSERT_TRUE(Backend().OpenWindow(w));
  const std::string text = "Range check error.";
  const TErrorBoxLayout l = LayoutErrorBox(800, 600, "Dezuve_VoZ", text);
  const TPoint face{l.Box.Left + 3, l.Box.Bottom - 3};

  // The screen is watched beside the box, which blocks; the keys come once it shows (or at
  // the deadline, so that a missing box fails instead of hanging).
  std::atomic<bool> shown{false};
  std::thread watcher([&] {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
      TCapture cap;
      std::string why;
      if (CaptureScreen(cap, why) && cap.Width >= 800 && cap.Height >= 600 &&
          Near565(cap.At(face.X, face.Y), 0xC618) && Near565(cap.At(5, 5), 0x4208)) {
        shown = true;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    for (SDL_Scancode code : {SDL_SCANCODE_RETURN, SDL_SCANCODE_A}) {
      SDL_Event e{};
      e.type = SDL_KEYDOWN;
      e.key.keysym.scancode = code;
      SDL_PushEvent(&e);
    }
  });
  Backend().ShowErrorBox("Dezuve_VoZ", text);
  watcher.join();
  EXPECT_TRUE(shown) << "the drawn box never showed on the screen";
  TWindowEvent ev;
  bool sawA = false;
  while (Backend().PollEvent(ev))
    if (ev.Kind == TWindowEvent::TKind::KeyDown) sawA = ev.Key == 'A';
  EXPECT_TRUE(sawA);

  // Closing the window while the box is up closes the box, and the program still hears of
  // it: a second close is not needed.
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  SDL_PushEvent(&quit);
  Backend().ShowErrorBox("Dezuve_VoZ", text);
  // The event given back can come in the next round of polling, as the game's next frame
  // would see it.
  bool sawQuit = false;
  for (int round = 0; round < 5 && !sawQuit; ++round)
    while (Backend().PollEvent(ev)) sawQuit = sawQuit || ev.Kind == TWindowEvent::TKind::Quit;
  EXPECT_TRUE(sawQuit) << "the close went to the box only";
  Backend().CloseWindow();
  unsetenv("VALDRUNE_ERRORBOX");
  test::InstallHeadless();
}

// A wait ends at its deadline, never before, or as soon as the X server sends an event:
// here a pointer moved by another client.
TEST(XvfbWaitTest, AWaitEndsAtItsDeadlineOrWhenTheServerSendsAnEvent) {
  ASSERT_TRUE(std::getenv("DISPLAY")) << "needs an X display (the test command starts one)";
  SetBackend(std::make_unique<TSdlBackend>());
  TWindowSettings w;
  w.Width = 800;
  w.Height = 600;
  w.Caption = "Dezuve_VoZ";
  ASSERT_TRUE(Backend().OpenWindow(w));
  TWindowEvent ev;
  // The window's first events (exposure, focus) may still come: until a wait times out.
  bool timedOut = false;
  uint32_t waited = 0;
  for (int i = 0; i < 50 && !timedOut; ++i) {
    while (Backend().PollEvent(ev)) {
    }
    const uint32_t t0 = Backend().Ticks();
    timedOut = !Backend().WaitEvent(30);
    waited = Backend().Ticks() - t0;
  }
  ASSERT_TRUE(timedOut);
  EXPECT_GE(waited, 30u);

  int moverStatus = -1;
  std::thread mover([&] { moverStatus = std::system("xdotool mousemove 123 234"); });
  const bool woke = Backend().WaitEvent(60000);
  mover.join();
  ASSERT_EQ(moverStatus, 0) << "xdotool could not move the pointer";
  EXPECT_TRUE(woke) << "the wait lasted its whole minute";
  bool moved = false;
  while (Backend().PollEvent(ev)) moved = moved || ev.Kind == TWindowEvent::TKind::MouseMove;
  EXPECT_TRUE(moved);
  Backend().CloseWindow();
  test::InstallHeadless();
}

}  // namespace
}  // namespace vd
