// The demo game in a browser page: the same main window as Dezuve_VoZ on the page's
// backend. Its files are the preloaded package's (the game's assets and its faces at the
// root, the sound font cut to the tune at its native path). main returns as soon as the
// page's loop runs.
#include <emscripten.h>

#include <memory>
#include <string>

#include "tools/replay/StateDump.h"
#include "valdrune/backend_web/WebBackend.h"
#include "valdrune/dx/Timer.h"
#include "valdrune/game/GameState.h"
#include "valdrune/game/Registration.h"
#include "valdrune/game/Sprite2.h"
#include "valdrune/game/Unit1.h"
#include "valdrune/sprite/DXSprite.h"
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

// What a tap at display pixel (x, y) means on a touch screen: 1 when it gives an order (a
// unit is selected and no unit is under the point, where a left click would hit), 0 when
// it selects (a left click).
EMSCRIPTEN_KEEPALIVE int vd_web_tap_orders(int x, int y) {
  if (!vd::Form1 || !vd::Form1->DXSpriteEngine1 || !dynamic_cast<vd::TSprite2*>(vd::SelectedSprite))
    return 0;
  const vd::TSpriteEngine* engine = vd::Form1->DXSpriteEngine1->Engine();
  if (!engine || x < 0 || y < 0 || x >= 600 || y >= 600) return 0;
  return dynamic_cast<vd::TSprite2*>(engine->SpriteAt(x + 1, y + 1)) ? 0 : 1;
}

// The frame timer's ticks so far (a game presents only the frames that changed, so the
// presentations do not count them); 0 before the form is made and after it is gone.
EMSCRIPTEN_KEEPALIVE double vd_web_tick_count() {
  return vd::Form1 && vd::Form1->DXTimer1 ? static_cast<double>(vd::Form1->DXTimer1->TickCount()) : 0;
}

// The program's exit status once the loop has ended.
EMSCRIPTEN_KEEPALIVE int vd_web_exit_code() {
  return vd::Application().ExitCode;
}
}
