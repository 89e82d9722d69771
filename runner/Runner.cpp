#include "valdrune/runner/Runner.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <utility>

#include "valdrune/audio/Mixer.h"
#include "valdrune/backend/HeadlessBackend.h"
#include "valdrune/graphics/Surface.h"
#include "valdrune/window/Forms.h"

namespace vd::replay {

TScriptRunner::TScriptRunner(THeadlessBackend& backend, TRunnerHooks hooks)
    : backend_(backend), hooks_(std::move(hooks)) {}

// Commands left over once the form has closed are skipped and the run still succeeds; only a
// failed file write gives false.
bool TScriptRunner::Run(const std::vector<TCommand>& commands) {
  for (const TCommand& c : commands) {
    if (Closed()) break;
    if (!Execute(c)) return false;
  }
  return true;
}

bool TScriptRunner::Closed() const {
  const TCustomForm* main = Application().MainForm();
  return !main || main->Closed() || Application().Terminated();
}

bool TScriptRunner::Execute(const TCommand& c) {
  using K = TCommand::TKind;
  const auto a = static_cast<int32_t>(c.A), b = static_cast<int32_t>(c.B);
  const auto y = static_cast<int32_t>(c.C);
  switch (c.Kind) {
    case K::Tick:
      // Closed is tested before each tick, so a program that ends partway through a long count
      // gets no more.
      for (int64_t i = 0; i < c.A && !Closed(); ++i) Tick();
      return true;
    case K::Move:
      backend_.InjectMouseMove(a, b);
      break;
    case K::Down:
      backend_.InjectMouseDown(a, b, y);
      break;
    case K::Up:
      backend_.InjectMouseUp(a, b, y);
      break;
    case K::Press:
      backend_.InjectKeyDown(static_cast<uint16_t>(c.A));
      break;
    case K::Release:
      backend_.InjectKeyUp(static_cast<uint16_t>(c.A));
      break;
    case K::JoyAxis:
      if (backend_.JoystickCount() < 1) backend_.SetJoystickCount(1);
      backend_.Joystick(0).Axis[0] = a;
      backend_.Joystick(0).Axis[1] = b;
      return true;
    case K::JoyButton: {
      if (backend_.JoystickCount() < 1) backend_.SetJoystickCount(1);
      // Buttons count from 1: button 3 gives the mask 4. The shift is defined only for A from 1 to
      // 32.
      const uint32_t bit = 1u << (c.A - 1);
      uint32_t& buttons = backend_.Joystick(0).Buttons;
      buttons = c.B ? (buttons | bit) : (buttons & ~bit);
      return true;
    }
    case K::Focus:
      backend_.InjectFocus(c.B != 0);
      break;
    case K::Screenshot:
      // Takes the screen as it stands, with no idle pass first, so a picture still marked for
      // composition shows its old content.
      return Write(c, BmpFile(backend_.Screen()));
    case K::State:
      return Write(c, hooks_.State ? hooks_.State(ticks_) : std::string("{}"));
  }
  Application().ProcessMessages();
  return true;
}

void TScriptRunner::Tick() {
  // At least 1 ms, so the clock moves even without an Interval hook or when it returns 0.
  const uint32_t ms = std::max<uint32_t>(hooks_.Interval ? hooks_.Interval() : 1, 1);
  backend_.AdvanceTicks(ms);
  clockMs_ += ms;
  // The mix follows the clock: samples and music advance with the program.
  const int64_t due = clockMs_ * TMixer::Rate / 1000;
  // Working from the running total keeps rounding loss from building up: at 44100 frames a second,
  // ten 1 ms ticks give 441 frames, not 440.
  const auto frames = static_cast<int32_t>(due - renderedFrames_);
  if (frames > 0) {
    mix_.resize(static_cast<size_t>(frames) * TMixer::Channels);
    Mixer().Render(mix_.data(), frames);
    renderedFrames_ = due;
  }
  Application().ProcessMessages();
  Application().Idle();
  // Counted last, so the State hook receives the number of finished ticks.
  ++ticks_;
}

bool TScriptRunner::Write(const TCommand& c, const std::string& bytes) const {
  std::ofstream out(c.File, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (out.good()) return true;
  std::fprintf(stderr, "line %d: cannot write %s\n", c.Line, c.File.c_str());
  return false;
}

std::string BmpFile(const TDirectDrawSurface& picture) {
  const int32_t w = picture.Width(), h = picture.Height();
  // Rows are padded to a multiple of 4 bytes: a width of 5 needs 15 bytes and takes 16.
  const uint32_t rowBytes = (static_cast<uint32_t>(w) * 3 + 3) & ~3u;
  const uint32_t dataSize = rowBytes * static_cast<uint32_t>(h);
  // Zero filling covers the row padding and the header fields not set below.
  std::string out(54 + dataSize, '\0');
  auto put16 = [&](size_t at, uint32_t v) {
    out[at] = static_cast<char>(v & 0xFF);
    out[at + 1] = static_cast<char>((v >> 8) & 0xFF);
  };
  auto put32 = [&](size_t at, uint32_t v) {
    put16(at, v & 0xFFFF);
    put16(at + 2, v >> 16);
  };
  out[0] = 'B';
  out[1] = 'M';
  put32(2, 54 + dataSize);
  put32(10, 54);
  put32(14, 40);
  put32(18, static_cast<uint32_t>(w));
  put32(22, static_cast<uint32_t>(h));
  put16(26, 1);
  put16(28, 24);
  put32(34, dataSize);
  put32(38, 2835);  // 72 dots per inch
  put32(42, 2835);
  for (int32_t y = 0; y < h; ++y) {
    // A positive height means rows are stored bottom up, so y = 0 goes into the last row.
    size_t at = 54 + static_cast<size_t>(h - 1 - y) * rowBytes;
    for (int32_t x = 0; x < w; ++x) {
      const uint32_t rgb = picture.PixelToRGB(picture.Pixel(x, y));
      out[at++] = static_cast<char>(rgb & 0xFF);
      out[at++] = static_cast<char>((rgb >> 8) & 0xFF);
      out[at++] = static_cast<char>((rgb >> 16) & 0xFF);
    }
  }
  return out;
}

bool LoadScript(const std::string& program, const std::string& path,
                std::vector<TCommand>& commands) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    std::fprintf(stderr, "%s: cannot read %s\n", program.c_str(), path.c_str());
    return false;
  }
  std::stringstream text;
  text << file.rdbuf();
  TScriptError error{};
  if (ParseScript(text.str(), commands, error)) return true;
  std::fprintf(stderr, "%s: %s:%d: malformed line: %s%s%s\n", program.c_str(), path.c_str(),
               error.Line, error.Text.c_str(), error.Reason.empty() ? "" : " (",
               error.Reason.empty() ? "" : (error.Reason + ")").c_str());
  return false;
}

int RunScript(const std::string& program, const std::string& path,
              const std::function<void(THeadlessBackend&)>& createForm, TRunnerHooks hooks) {
  std::vector<TCommand> commands;
  if (!LoadScript(program, path, commands)) return 2;
  THeadlessBackend& backend = UseHeadlessBackend();
  TApplication& app = Application();
  app.Initialize();
  createForm(backend);
  TCustomForm* main = app.MainForm();
  if (!main) {
    // Read before Reset, which clears ExitCode; the fallback of 1 keeps a missing form from
    // reporting success.
    const int code = app.ExitCode ? app.ExitCode : 1;
    app.Reset();
    return code;
  }
  main->Show();
  TScriptRunner runner(backend, std::move(hooks));
  const bool ok = runner.Run(commands);
  app.Reset();  // the window goes: displays finalise
  return ok ? 0 : 1;
}

}  // namespace vd::replay
