// The main window: its class description (the components and handlers its stored settings
// name), its building from those settings, the display's initialise and finalise events,
// and the frame cycle.
#include "valdrune/game/Unit1.h"

#include "valdrune/dx/Display.h"
#include "valdrune/dx/Timer.h"
#include "valdrune/dxsound/MediaPlayer.h"
#include "valdrune/dxsound/SoundDevice.h"
#include "valdrune/game/Registration.h"
#include "valdrune/images/DXDraws.h"
#include "valdrune/input/DXInput.h"
#include "valdrune/sounds/DXSounds.h"
#include "valdrune/sprite/DXSprite.h"
#include "valdrune/stream/Reader.h"

namespace vd {

// The quoted names are what the stored settings are matched against, so a member renamed in C++
// keeps its string here unless the settings change too. The description is built on the first call
// and shared by all later ones.
const TClassInfo& TForm1::StaticClass() {
  using T = TForm1;
  static const TClassInfo info = TClassBuilder<T>("TForm1", &TDXForm::StaticClass())
                                     .Field("DXDraw1", &T::DXDraw1)
                                     .Field("DXTimer1", &T::DXTimer1)
                                     .Field("DXSpriteEngine1", &T::DXSpriteEngine1)
                                     .Field("DXInput1", &T::DXInput1)
                                     .Field("DXSound1", &T::DXSound1)
                                     .Field("DXWaveList1", &T::DXWaveList1)
                                     .Field("MediaPlayer1", &T::MediaPlayer1)
                                     .Field("Image1", &T::Image1)
                                     .Field("Label_Up", &T::Label_Up)
                                     .Field("Label_Right", &T::Label_Right)
                                     .Field("Label_Down", &T::Label_Down)
                                     .Field("Label_Left", &T::Label_Left)
                                     .Field("DXImageList1", &T::DXImageList1)
                                     .Field("DXCurseurList", &T::DXCurseurList)
                                     .Method<&T::FormCreate>("FormCreate")
                                     .Method<&T::DXDraw1Initialize>("DXDraw1Initialize")
                                     .Method<&T::DXDraw1Finalize>("DXDraw1Finalize")
                                     .Method<&T::DXTimer1Timer>("DXTimer1Timer")
                                     .Method<&T::FormKeyDown>("FormKeyDown")
                                     .Method<&T::DXDraw1MouseMove>("DXDraw1MouseMove")
                                     .Method<&T::DXDraw1MouseDown>("DXDraw1MouseDown")
                                     .Method<&T::DXDraw1MouseUp>("DXDraw1MouseUp")
                                     .Method<&T::Label_UpMouseDown>("Label_UpMouseDown")
                                     .Method<&T::Label_RightMouseDown>("Label_RightMouseDown")
                                     .Method<&T::Label_DownMouseDown>("Label_DownMouseDown")
                                     .Method<&T::Label_LeftMouseDown>("Label_LeftMouseDown")
                                     .Method<&T::Label_MouseUp>("Label_MouseUp")
                                     .Method<&T::Image1MouseMove>("Image1MouseMove")
                                     .Build();
  return info;
}

TForm1::TForm1(TComponent* owner) : TDXForm(owner) {
  const TEmbeddedBytes settings = Form1StoredSettings();
  // The stream gets its own copy of the embedded bytes.
  TMemoryStream stream(std::vector<uint8_t>(settings.Data, settings.Data + settings.Size));
  ReadSettings(stream);
}

TForm1::TForm1(TComponent* owner, TStream& settings) : TDXForm(owner) {
  ReadSettings(settings);
}

// Shared by both constructors. When it throws, the constructor fails and ~TForm1 never runs, so
// the catch block has to do the destructor's teardown itself.
void TForm1::ReadSettings(TStream& settings) {
  RegisterGameClasses();  // the settings name pictures and components by class
  // Comes before the reading, so that nothing a handler sets while the components load is wiped.
  // Form1 is left alone.
  ResetGameState();
  try {
    TReader reader(settings);
    reader.ReadRootComponent(this);
  } catch (...) {
    // The components' handlers reach into this window: they must go while it is whole.
    BeforeDestruction();
    DestroyComponents();
    throw;
  }
}

// The teardown happens in this body, while the window's members still exist: DXDraw1Finalize, for
// one, reaches through DXTimer1.
TForm1::~TForm1() {
  BeforeDestruction();
  DestroyComponents();
  // The sprite it pointed to belonged to the engine that has just been destroyed.
  SelectedSprite = nullptr;
  // Another TForm1 may be the main window; its pointer must survive this one's end.
  if (Form1 == this) Form1 = nullptr;
}

void TForm1::DXDraw1Initialize(TObject* /*Sender*/) {
  DXDraw1->SetCursor(crNone);
  DXTimer1->SetEnabled(true);
  shown_ = false;  // a new surface holds no frame
}

void TForm1::DXDraw1Finalize(TObject* /*Sender*/) {
  DXTimer1->SetEnabled(false);
  shown_ = false;
}

void TForm1::DXTimer1Timer(TObject* /*Sender*/, int32_t /*LagCount*/) {
  // A skipped tick also leaves input, scroll and soldiers untouched, so the game stands still
  // rather than running on unseen.
  if (!DXDraw1->CanDraw()) return;
  // Polled before the movement pass, because a selected soldier without an order takes its
  // direction from these states in ComputeDirection.
  DXInput1->Update();
  TSpriteEngine& engine = *DXSpriteEngine1->Engine();
  // Applied once per tick while an arrow is held: three ticks at ScrollDX = -8 take X from 0 to
  // -24, and a mouse move at display x 100 then gives Mouse_X = 124.
  engine.X = engine.X + ScrollDX;
  engine.Y = engine.Y + ScrollDY;
  // Late ticks still move one step: the game slows down rather than jump.
  DXSpriteEngine1->Move(1);
  RenderFrame();
}

}  // namespace vd
