// A small game made on the installed engine: a form with a display, a frame timer, an
// image list and a sprite engine, run for a few frames on the headless backend. It prints
// what it drew, so the test can check it.
#include <cstdio>

#include "valdrune/backend/HeadlessBackend.h"
#include "valdrune/dx/Display.h"
#include "valdrune/dx/Timer.h"
#include "valdrune/dxsound/SoundDevice.h"
#include "valdrune/graphics/Surface.h"
#include "valdrune/images/DXDraws.h"
#include "valdrune/input/DXInput.h"
#include "valdrune/runner/Runner.h"
#include "valdrune/sounds/DXSounds.h"
#include "valdrune/sprite/DXSprite.h"
#include "valdrune/sprite/Registration.h"
#include "valdrune/text/Label.h"
#include "valdrune/window/Forms.h"

namespace {

class TMainForm : public vd::TDXForm {
 public:
  explicit TMainForm(vd::TComponent* owner) : vd::TDXForm(owner) {
    SetClientWidth(64);
    SetClientHeight(48);
    draw = new vd::TDXDraw(this);
    draw->SetParent(this);
    draw->SetBounds(0, 0, 64, 48);
    sprites = new vd::TDXSpriteEngine(this);
    timer = new vd::TDXTimer(this);
    timer->SetInterval(10);
    timer->OnTimer = vd::TDXTimerEvent([this](vd::TObject*, int32_t lag) {
      ++frames;
      sprites->Move(lag);
      draw->Surface()->Fill(0);
      sprites->Draw();
      draw->Flip();
    });
    draw->Initialize();
    sprites->SetDXDraw(draw);
    box = new vd::TSprite(sprites->Engine());
    box->Width = box->Height = 4;
  }
  vd::TDXDraw* draw;
  vd::TDXSpriteEngine* sprites;
  vd::TDXTimer* timer;
  vd::TSprite* box;
  int frames = 0;
};

}  // namespace

int main() {
  vd::RegisterSpriteClasses();
  vd::THeadlessBackend& backend = vd::UseHeadlessBackend();
  vd::TApplication& app = vd::Application();
  TMainForm* form = nullptr;
  app.CreateForm(form);
  if (!form) return 1;
  form->Show();
  for (int i = 0; i < 5; ++i) {
    backend.AdvanceTicks(10);
    app.Idle();
  }
  std::printf("frames %d, surface %dx%d, sprites %d, window %s\n", form->frames,
              form->draw->SurfaceWidth(), form->draw->SurfaceHeight(),
              form->sprites->Engine()->AllCount(), backend.WindowOpen() ? "open" : "closed");
  app.Reset();
  return 0;
}
