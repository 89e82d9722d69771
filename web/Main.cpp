// The demo game in a browser page: the same main window as Dezuve_VoZ on the page's
// backend. Its files are the preloaded package's (the game's assets at the root, the fonts
// and the sound font at their native paths). main returns as soon as the page's loop runs.
#include <emscripten.h>

#include <memory>
#include <string>

#include "tools/replay/StateDump.h"
#include "valdrune/backend_web/WebBackend.h"
#include "valdrune/game/Registration.h"
#include "valdrune/game/Unit1.h"
#include "valdrune/window/Forms.h"

int main() {
  vd::RegisterGameClasses();
  vd::SetBackend(std::make_unique<vd::TWebBackend>());
  vd::TApplication& app = vd::Application();
  app.Initialize();
  app.Title = "Dezuve_VoZ";
  app.CreateForm(vd::Form1);
  app.Run();
  return 0;
}

extern "C" {

// The running game's state as the replay driver writes it (without a tick count, and
// without the error boxes, which the page keeps), for the page's test; an empty object
// once the game has ended.
EMSCRIPTEN_KEEPALIVE const char* vd_web_state() {
  static std::string json;
  json = vd::Form1 ? vd::replay::StateJson(0, {}) : std::string("{}");
  return json.c_str();
}

// 1 while the application is in the foreground (the page focused and visible).
EMSCRIPTEN_KEEPALIVE int vd_web_active() {
  return vd::Application().Active() ? 1 : 0;
}

// The program's exit status once the loop has ended.
EMSCRIPTEN_KEEPALIVE int vd_web_exit_code() {
  return vd::Application().ExitCode;
}
}
