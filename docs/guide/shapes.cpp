// The shapes part of docs/guide.md: a display whose frames draw a small head-up display with
// the surface canvas (a translucent panel, a health bar, a target ring, an arrow and a
// path). The guide quotes the part between "[hud]" and "[end hud]"; a test plays it.
//
//   guide_shapes [--script FILE]
#include <cstdio>
#include <memory>
#include <string>

#include "valdrune/backend/HeadlessBackend.h"
#include "valdrune/backend_sdl/BackendSdl.h"
#include "valdrune/dx/Display.h"
#include "valdrune/dx/Timer.h"
#include "valdrune/graphics/Surface.h"
#include "valdrune/runner/Runner.h"
#include "valdrune/text/Canvas.h"
#include "valdrune/window/Forms.h"

using namespace vd;

class THudForm : public TDXForm {
 public:
  explicit THudForm(TComponent* owner) : TDXForm(owner) {
    SetCaption("Shapes");
    SetClientWidth(320);
    SetClientHeight(240);
    draw_ = new TDXDraw(this);
    draw_->SetParent(this);
    draw_->SetBounds(0, 0, 320, 240);
    timer_ = new TDXTimer(this);
    timer_->SetInterval(20);
    timer_->OnTimer = TDXTimerEvent([this](TObject*, int32_t) { Frame(); });
    draw_->Initialize();
  }

  TDXTimer* Timer() const { return timer_; }

  // The colour at (x, y) of the last frame, as "RRGGBB".
  std::string ColourAt(int32_t x, int32_t y) const {
    const TDirectDrawSurface& s = *draw_->Surface();
    char out[8];
    std::snprintf(out, sizeof out, "%06X", s.PixelToRGB(s.Pixel(x, y)));
    return out;
  }

  std::string StateJson(int64_t ticks) const {
    return "{\"tick\": " + std::to_string(ticks) + ", \"panel\": \"" + ColourAt(20, 20) +
           "\", \"frame\": \"" + ColourAt(30, 200) + "\", \"bar\": \"" + ColourAt(40, 205) +
           "\", \"ring\": \"" + ColourAt(160, 100) + "\", \"inside\": \"" + ColourAt(180, 100) +
           "\", \"arrow\": \"" + ColourAt(290, 120) + "\"}";
  }

 private:
  // [hud]
  void Frame() {
    if (!draw_->CanDraw()) return;
    TDirectDrawSurface& back = *draw_->Surface();
    back.Fill(back.ConvertRGB(0, 0, 128));  // the scene would be drawn here
    TDirectDrawSurfaceCanvas& c = back.Canvas();

    // A translucent panel: the brush's Alpha blends it over what is below (0 to 255).
    c.Brush.Color = clBlack;
    c.Brush.Alpha = 128;
    c.FillRect({10, 10, 130, 60});
    c.Brush.Alpha = 255;

    // A health bar: a 2-pixel white outline inside the box, then the bar in it. Boxes leave
    // out their right and bottom edge, as TRect does: this one covers x 30..229.
    c.Pen.Color = clWhite;
    c.Pen.Width = 2;
    c.Brush.Style = TBrushStyle::bsClear;
    c.Rectangle(30, 200, 230, 212);
    c.Brush.Style = TBrushStyle::bsSolid;
    c.Brush.Color = RGB(0, 200, 0);
    c.FillRect({32, 202, 32 + health_ * 2, 210});

    // A target ring: the ellipse that touches the box's sides, outlined, not filled.
    c.Pen.Color = RGB(255, 255, 0);
    c.Pen.Width = 3;
    c.Brush.Style = TBrushStyle::bsClear;
    c.Ellipse(160, 80, 200, 120);

    // An arrow: a filled polygon with a 1-pixel outline.
    c.Pen.Width = 1;
    c.Pen.Color = clWhite;
    c.Brush.Style = TBrushStyle::bsSolid;
    c.Brush.Color = clRed;
    c.Polygon({{270, 100}, {300, 120}, {270, 140}, {278, 120}});

    // A path: lines join end to end from the pen position.
    c.Pen.Width = 4;
    c.Pen.Color = RGB(255, 128, 0);
    c.MoveTo(20, 150);
    c.LineTo(80, 120);
    c.LineTo(140, 160);

    c.Release();  // give the surface back before presenting it
    draw_->Flip();
    health_ = health_ > 0 ? health_ - 1 : 99;
  }
  // [end hud]

  TDXDraw* draw_;
  TDXTimer* timer_;
  int32_t health_ = 99;
};

THudForm* gForm = nullptr;

int main(int argc, char** argv) {
  std::string script;
  for (int i = 1; i + 1 < argc; ++i)
    if (std::string(argv[i]) == "--script") script = argv[++i];
  Application().Title = "Shapes";
  if (!script.empty()) {
    replay::TRunnerHooks hooks;
    hooks.Interval = [] { return gForm->Timer()->Interval(); };
    hooks.State = [](int64_t ticks) { return gForm->StateJson(ticks); };
    return replay::RunScript(
        "guide_shapes", script, [](THeadlessBackend&) { Application().CreateForm(gForm); }, hooks);
  }
  SetBackend(std::make_unique<TSdlBackend>());
  Application().CreateForm(gForm);
  Application().Run();
  return Application().ExitCode;
}
