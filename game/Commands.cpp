// The player's commands: keys, the mouse over the display, the side panel's arrows. They
// change only the game-wide state, a soldier's order or selection, the timer's period, the
// sound list and the MIDI player; the next frame shows the effect.
#include "valdrune/core/SysUtils.h"
#include "valdrune/dx/Timer.h"
#include "valdrune/dxsound/MediaPlayer.h"
#include "valdrune/game/Unit1.h"
#include "valdrune/input/DXInput.h"
#include "valdrune/sounds/DXSounds.h"
#include "valdrune/sprite/DXSprite.h"

namespace vd {

namespace {

// Windows virtual-key codes of the keys the window handles.
constexpr uint16_t kEscape = 27, kF3 = 114, kF4 = 115, kF5 = 116, kF6 = 117, kF12 = 123;
constexpr uint16_t kKeyA = 65, kKeyZ = 90;
constexpr int32_t kScrollStep = 8;

// The point SpriteAt is asked about: one pixel right of and below the mouse.
TSprite* SpriteUnderMouse(const TSpriteEngine& engine) {
  return engine.SpriteAt(CheckedAdd(Mouse_Abs_X, 1), CheckedAdd(Mouse_Abs_Y, 1));
}

}  // namespace

void TForm1::FormKeyDown(TObject* /*Sender*/, uint16_t& Key, TShiftState /*Shift*/) {
  switch (Key) {
    case kEscape:
      Close();
      break;
    case kF6:
      PlaySample(smArghh);
      break;
    case kF3:
      PlaySample(smMyLord);
      break;
    case kF4:
      PlaySample(smYourEminence);
      break;
    case kF5:
      PlaySample(smYourOrders);
      break;
    case kF12:
      ToggleMusic();
      break;
    case kKeyA:
      DXTimer1->SetInterval(CheckedAdd<uint32_t>(DXTimer1->Interval(), 1));
      break;
    case kKeyZ:
      // At 0 this raises before the timer is touched: the Interval stays 0.
      DXTimer1->SetInterval(CheckedSub<uint32_t>(DXTimer1->Interval(), 1));
      break;
    default:
      break;
  }
}

void TForm1::PlaySample(TSampleId sample) {
  TWaveCollectionItem* item = DXWaveList1->Items()->Find(kSampleNames[sample]);
  item->Play(false);
  samplesStarted_.push_back(sample);
}

std::vector<std::string> TForm1::SamplesStarted() const {
  std::vector<std::string> names;
  names.reserve(samplesStarted_.size());
  for (uint8_t s : samplesStarted_) names.emplace_back(kSampleNames[s]);
  return names;
}

void TForm1::ToggleMusic() {
  // The player's answers go unread: a command that fails leaves the track as it was.
  try {
    if (MediaPlayer1->Mode() == TMPModes::mpPlaying)
      MediaPlayer1->Pause();
    else
      MediaPlayer1->Play();  // rewinds first when the track has played to its end
  } catch (const EMCIDeviceError&) {
  }
}

void TForm1::DXDraw1MouseMove(TObject* /*Sender*/, TShiftState /*Shift*/, int32_t X, int32_t Y) {
  Mouse_Abs_X = X;
  Mouse_Abs_Y = Y;
  MouseOverPanel = false;
  const TSpriteEngine& engine = *DXSpriteEngine1->Engine();
  Mouse_X = RangeChecked<int32_t>(CheckedSub<int64_t>(X, Round(engine.X)));
  Mouse_Y = RangeChecked<int32_t>(CheckedSub<int64_t>(Y, Round(engine.Y)));
}

void TForm1::DXDraw1MouseDown(TObject* /*Sender*/, TMouseButton /*Button*/, TShiftState /*Shift*/,
                              int32_t X, int32_t Y) {
  StartX = X;
  StartY = Y;
}

void TForm1::DXDraw1MouseUp(TObject* /*Sender*/, TMouseButton Button, TShiftState /*Shift*/,
                            int32_t X, int32_t Y) {
  if (Button == TMouseButton::mbLeft) {
    EndX = X;
    EndY = Y;
    SelectUnitAtMouse();
    SelectedSprite = SpriteUnderMouse(*DXSpriteEngine1->Engine());
  } else if (Button == TMouseButton::mbRight) {
    auto* unit = dynamic_cast<TSprite2*>(SelectedSprite);
    if (!unit) return;
    unit->ActionKind = TSprite2::ActWalkTo;
    unit->Direction = 0;
    // An even target, reached exactly by 2-pixel steps from even positions, that puts the
    // soldier's centre near the mouse.
    const int32_t halfW = CheckedDiv(unit->Width, 2);
    const int32_t halfH = CheckedDiv(unit->Height, 2);
    unit->TargetX = CheckedMul(CheckedDiv(CheckedSub(Mouse_X, halfW), 2), 2);
    unit->TargetY = CheckedMul(CheckedDiv(CheckedSub(Mouse_Y, halfH), 2), 2);
  }
}

bool SelectUnitAtMouse() {
  if (!Form1) return false;
  TSpriteEngine& engine = *Form1->DXSpriteEngine1->Engine();
  for (int32_t i = 0; i < engine.Count(); ++i)
    if (auto* unit = dynamic_cast<TSprite2*>(engine.Items(i))) unit->Selected = false;
  TSprite* hit = SpriteUnderMouse(engine);
  if (auto* unit = dynamic_cast<TSprite2*>(hit)) unit->Selected = true;
  return hit != nullptr;
}

void TForm1::Label_UpMouseDown(TObject*, TMouseButton, TShiftState, int32_t, int32_t) {
  ScrollDY = kScrollStep;
}

void TForm1::Label_RightMouseDown(TObject*, TMouseButton, TShiftState, int32_t, int32_t) {
  ScrollDX = -kScrollStep;
}

void TForm1::Label_DownMouseDown(TObject*, TMouseButton, TShiftState, int32_t, int32_t) {
  ScrollDY = -kScrollStep;
}

void TForm1::Label_LeftMouseDown(TObject*, TMouseButton, TShiftState, int32_t, int32_t) {
  ScrollDX = kScrollStep;
}

void TForm1::Label_MouseUp(TObject*, TMouseButton, TShiftState, int32_t, int32_t) {
  ScrollDX = 0;
  ScrollDY = 0;
}

void TForm1::Image1MouseMove(TObject*, TShiftState, int32_t, int32_t) {
  MouseOverPanel = true;
}

}  // namespace vd
