// Dezuve_VoZ: the demo game. It takes no arguments and reads its files ("Anim.DXG",
// "Curseurs.DXG", "SND1.dxw", "SFX/Track3.mid") from the working directory. The exit status
// is 0 when the player ends the game with Escape, 1 when the window could not be created.
#include <memory>

#include "valdrune/backend_sdl/BackendSdl.h"
#include "valdrune/game/Registration.h"
#include "valdrune/game/Unit1.h"
#include "valdrune/window/Forms.h"

int main() {
  vd::RegisterGameClasses();
  vd::SetBackend(std::make_unique<vd::TSdlBackend>());
  vd::TApplication& app = vd::Application();
  app.Initialize();
  app.Title = "Dezuve_VoZ";
  app.CreateForm(vd::Form1);
  app.Run();
  return app.ExitCode;
}
