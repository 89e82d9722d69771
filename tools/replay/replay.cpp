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
#include <cstdio>
#include <ctime>

#include "tools/replay/StateDump.h"
#include "valdrune/backend/HeadlessBackend.h"
#include "valdrune/dx/Timer.h"
#include "valdrune/game/Unit1.h"
#include "valdrune/runner/Runner.h"
#include "valdrune/window/Forms.h"

namespace {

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
  vd::THeadlessBackend* backend = nullptr;
  vd::replay::TRunnerHooks hooks;
  hooks.Interval = [] { return vd::Form1->DXTimer1->Interval(); };
  hooks.State = [&](int64_t ticks) { return vd::replay::StateJson(ticks, *backend); };
  return vd::replay::RunScript(
      "replay", argv[1],
      [&](vd::THeadlessBackend& hb) {
        backend = &hb;
        hb.SetJoystickCount(1);
        vd::LocalTimeNow = VirtualLocalTime;
        vd::OverlayTimeLocale = "C";  // the same text whatever the user's locale
        vd::Application().Title = "Dezuve_VoZ";
        vd::Application().CreateForm(vd::Form1);
      },
      hooks);
}
