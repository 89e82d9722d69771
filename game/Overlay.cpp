// The mouse cursor and the status overlay drawn over every frame: the title line, the date
// and time, the frame rate, the clicked soldier's state, the mouse positions and the sprite
// counts.
#include <cstdio>

#include "valdrune/core/SysUtils.h"
#include "valdrune/dx/Display.h"
#include "valdrune/dx/Timer.h"
#include "valdrune/game/Unit1.h"
#include "valdrune/graphics/Surface.h"
#include "valdrune/images/DXDraws.h"
#include "valdrune/sprite/DXSprite.h"
#include "valdrune/text/Canvas.h"

namespace vd {

namespace {

constexpr TColor kRed = RGB(255, 0, 0);
constexpr TColor kWhite = RGB(255, 255, 255);
constexpr TColor kAqua = RGB(0, 255, 255);
constexpr int32_t kFontPoints = 9;

std::string DateTimeText() {
  return LocalDateTimeText(LocalTimeNow(), OverlayTimeLocale);
}

int Bit(bool b) {
  return b ? 1 : 0;
}

}  // namespace

TForm1::TOverlay TForm1::OverlayContent() const {
  TOverlay o;
  const auto line = [&](int32_t x, int32_t y, TColor color, std::string text) {
    o.Lines.push_back({x, y, color, std::move(text)});
  };

  if (!MouseOverPanel) {
    TPictureCollection* cursors = DXCurseurList->Items();
    // After a failed load the list may lack the cursor: the frame goes on without it.
    if (cursors->Count() > 2) {
      o.Cursor = cursors->Items(2);
      o.CursorX = CheckedSub(Mouse_Abs_X, CheckedDiv(o.Cursor->Width(), 2));
      o.CursorY = CheckedSub(Mouse_Abs_Y, CheckedDiv(o.Cursor->Height(), 2));
    }
  }

  line(30, 10, kRed, Format("%s - %s", {Caption(), WebAddress}));
  line(30, 30, kWhite, DateTimeText());
  const uint32_t interval = DXTimer1->Interval();
  // An Interval of 0 has no maximum rate: it reads 0.
  const uint32_t maxRate = interval == 0 ? 0 : 1000u / interval;
  line(30, 50, kWhite, Format("FPS /max = %4d / %4d", {DXTimer1->FrameRate(), maxRate}));

  const TSpriteEngine& engine = *DXSpriteEngine1->Engine();
  if (auto* s = dynamic_cast<const TSprite2*>(SelectedSprite)) {
    line(30, 80, kAqua,
         Format("SELECT : X=%.6d  Y=%.6d  WorldX=%.6d  WorldY=%.6d",
                {Round(s->X), Round(s->Y), Round(s->WorldX()), Round(s->WorldY())}));
    line(50, 100, kAqua,
         Format("En Mvt=%.1d  Obstacle=%.1d  AnimLooped=%.1d  AnimStart=%.3d  AnimPos=%.3d",
                {Bit(s->Moving), Bit(s->Obstacle), Bit(s->AnimLooped), s->AnimStart,
                 Round(s->AnimPos)}));
    line(50, 120, kAqua,
         Format("Action : Nom=%.2d Valeur=%.2d Dur\xE9"
                "e=%.8d",
                {static_cast<int>(s->ActionKind), s->Direction, s->Duration}));
  }
  line(30, 140, kAqua,
       Format("Mouse move: Mouse_X=%.4d  Mouse_Y=%.4d  START:  X=%.4d  Y=%.4d  END: X=%.4d  "
              "Y=%.4d",
              {Mouse_X, Mouse_Y, StartX, StartY, EndX, EndY}));
  line(50, 160, kAqua, Format("Mouse_Abs_X=%.4d  Mouse_Abs_Y=%.4d", {Mouse_Abs_X, Mouse_Abs_Y}));
  line(30, 200, kAqua,
       Format("DXSpriteEngine : Count=%.2d  AllCount=%.2d  DrawCount=%.2d",
              {engine.Count(), engine.AllCount(), engine.DrawCount()}));
  return o;
}

void TForm1::DrawOverlay() {
  DrawOverlay(OverlayContent());
}

void TForm1::DrawOverlay(const TOverlay& o) {
  TDirectDrawSurface& surface = *DXDraw1->Surface();
  TDirectDrawSurfaceCanvas& canvas = surface.Canvas();
  // The canvas must be given back before the frame is presented, whatever happens here.
  struct TReleaseCanvas {
    TDirectDrawSurfaceCanvas& c;
    ~TReleaseCanvas() { c.Release(); }
  } release{canvas};
  OverlayLines.clear();
  if (o.Cursor) o.Cursor->Draw(surface, o.CursorX, o.CursorY, 0);
  canvas.Brush.Style = TBrushStyle::bsClear;
  canvas.Font.SetSize(kFontPoints);
  for (const TOverlayLine& l : o.Lines) {
    canvas.Font.Color = l.Color;
    canvas.TextOut(l.X, l.Y, l.Text);
    OverlayLines.push_back(l.Text);
  }
}

}  // namespace vd
