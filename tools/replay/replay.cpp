// replay SCRIPT: plays the game on the headless backend from a script of ticks and events
// (Script.h), for tests and for people who make games with the engine.
//
// The game is the same as the program Dezuve_VoZ: the same main window, its files from the
// working directory. The clock is virtual: every tick moves it on by the frame timer's
// Interval (at least 1 ms) and runs one idle pass of the application, and the sound mix is
// rendered for that time, so a replay gives the same frames and states every time. The
// overlay's clock starts at 01/01/2000 12:00:00 and follows the virtual one. A virtual
// joystick 0 is attached, centred. The script ends early when the window closes (Escape).
//
// The state JSON: "tick" (ticks run so far), "interval", "frameRate", "mouse" {"absX",
// "absY", "x", "y", "startX", "startY", "endX", "endY", "overPanel"}, "scroll" {"dx",
// "dy"}, "engine" {"x", "y", "count", "allCount", "drawCount"}, "selected" (the index of
// the selected sprite among the engine's children, or null), "sprites" (every child of the
// engine in creation order: "class", "x", "y", "z", "width", "height", "visible",
// "collidable", and for soldiers "moving", "obstacle", "selected", "actionKind",
// "direction", "duration", "targetX", "targetY", "animStart", "animPos"), "overlay" (the
// lines of the last frame), "errors" (every error box's text so far), "sounds" (the samples
// started so far), "midi" ("playing", "paused" or "stopped").
//
// Exit status: 0 when the script has run (or the window closed), 1 when the window could
// not be created or a file could not be written, 2 for a usage error, an unreadable script
// or a malformed line (its number on standard error).
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

#include "tools/replay/Script.h"
#include "tools/replay/StateDump.h"
#include "valdrune/audio/Mixer.h"
#include "valdrune/backend/HeadlessBackend.h"
#include "valdrune/dx/Timer.h"
#include "valdrune/game/Unit1.h"
#include "valdrune/window/Forms.h"

namespace {

using vd::replay::TCommand;

class TReplay {
 public:
  explicit TReplay(vd::THeadlessBackend& hb) : hb_(hb) {}

  // Runs the commands; false when a file could not be written.
  bool Run(const std::vector<TCommand>& commands) {
    for (const TCommand& c : commands) {
      if (Closed()) break;
      if (!Execute(c)) return false;
    }
    return true;
  }

 private:
  using K = TCommand::TKind;

  bool Closed() const {
    return !vd::Form1 || vd::Form1->Closed() || vd::Application().Terminated();
  }

  bool Execute(const TCommand& c) {
    const auto x = static_cast<int32_t>(c.B), y = static_cast<int32_t>(c.C);
    switch (c.Kind) {
      case K::Tick:
        for (int64_t i = 0; i < c.A && !Closed(); ++i) Tick();
        return true;
      case K::Move:
        hb_.InjectMouseMove(static_cast<int32_t>(c.A), static_cast<int32_t>(c.B));
        break;
      case K::Down:
        hb_.InjectMouseDown(static_cast<int32_t>(c.A), x, y);
        break;
      case K::Up:
        hb_.InjectMouseUp(static_cast<int32_t>(c.A), x, y);
        break;
      case K::Press:
        hb_.InjectKeyDown(static_cast<uint16_t>(c.A));
        break;
      case K::Release:
        hb_.InjectKeyUp(static_cast<uint16_t>(c.A));
        break;
      case K::JoyAxis:
        hb_.Joystick(0).Axis[0] = static_cast<int32_t>(c.A);
        hb_.Joystick(0).Axis[1] = static_cast<int32_t>(c.B);
        return true;
      case K::JoyButton: {
        const uint32_t bit = 1u << (c.A - 1);
        uint32_t& buttons = hb_.Joystick(0).Buttons;
        buttons = c.B ? (buttons | bit) : (buttons & ~bit);
        return true;
      }
      case K::Focus:
        hb_.InjectFocus(c.B != 0);
        break;
      case K::Screenshot:
        return Write(c, vd::replay::BmpFile(hb_.Screen()));
      case K::State:
        return Write(c, vd::replay::StateJson(ticks_, hb_));
    }
    vd::Application().ProcessMessages();
    return true;
  }

  void Tick() {
    const uint32_t ms = std::max<uint32_t>(vd::Form1->DXTimer1->Interval(), 1);
    hb_.AdvanceTicks(ms);
    clockMs_ += ms;
    // The mix follows the clock: samples and music advance with the game.
    const int64_t due = clockMs_ * vd::TMixer::Rate / 1000;
    const auto frames = static_cast<int32_t>(due - renderedFrames_);
    if (frames > 0) {
      mix_.resize(static_cast<size_t>(frames) * vd::TMixer::Channels);
      vd::Mixer().Render(mix_.data(), frames);
      renderedFrames_ = due;
    }
    vd::Application().ProcessMessages();
    vd::Application().Idle();
    ++ticks_;
  }

  bool Write(const TCommand& c, const std::string& bytes) {
    std::ofstream out(c.File, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (out.good()) return true;
    std::fprintf(stderr, "replay: line %d: cannot write %s\n", c.Line, c.File.c_str());
    return false;
  }

  vd::THeadlessBackend& hb_;
  int64_t ticks_ = 0;
  int64_t clockMs_ = 0;
  int64_t renderedFrames_ = 0;
  std::vector<int16_t> mix_;
};

// The overlay's clock: 01/01/2000 12:00:00 plus the virtual time.
std::tm VirtualLocalTime() {
  std::tm base{};
  base.tm_year = 100;
  base.tm_mday = 1;
  base.tm_hour = 12;
  std::time_t t = timegm(&base) + vd::Backend().Ticks() / 1000;
  std::tm out{};
  gmtime_r(&t, &out);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: replay SCRIPT\n", stderr);
    return 2;
  }
  std::ifstream file(argv[1], std::ios::binary);
  if (!file) {
    std::fprintf(stderr, "replay: cannot read %s\n", argv[1]);
    return 2;
  }
  std::stringstream text;
  text << file.rdbuf();
  std::vector<TCommand> commands;
  vd::replay::TScriptError error{};
  if (!vd::replay::ParseScript(text.str(), commands, error)) {
    std::fprintf(stderr, "replay: %s:%d: malformed line: %s\n", argv[1], error.Line,
                 error.Text.c_str());
    return 2;
  }

  vd::THeadlessBackend& hb = vd::UseHeadlessBackend();
  hb.SetJoystickCount(1);
  vd::LocalTimeNow = VirtualLocalTime;

  vd::TApplication& app = vd::Application();
  app.Initialize();
  app.Title = "Dezuve_VoZ";
  app.CreateForm(vd::Form1);
  if (!vd::Form1) return app.ExitCode;
  vd::Form1->Show();

  TReplay replay(hb);
  const bool ok = replay.Run(commands);
  app.Reset();  // the window goes: the display finalises
  return ok ? 0 : 1;
}
