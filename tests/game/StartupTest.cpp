// Program start: the main window read from its stored settings, its components' loading,
// and the errors that end the program before the window is shown.
#include <fstream>
#include <sstream>

#include "tests/game/GameTestUtil.h"
#include "valdrune/jpeg/Jpeg.h"
#include "valdrune/stream/TextForm.h"
#include "valdrune/test/Print.h"

namespace vd::test {
namespace {

// Starts the program and reads the result back from the window, its components and the application
// object. Most tests compare loaded properties with the values expected from the stored settings,
// and check event handlers by their method name. Failed starts have a fixture of their own, since
// no window is left to inspect and the checks turn to the error box and the exit code instead. One
// test needs no window: it converts the embedded settings back to text and compares them with the
// settings file.
class StartupTest : public GameTest {};

TEST_F(StartupTest, ComponentsAreCreatedInTheStoredOrder) {
  Start();
  ASSERT_NE(form, nullptr);
  const char* names[] = {"Image1",          "Label_Up",     "Label_Right",  "Label_Down",
                         "Label_Left",      "DXDraw1",      "MediaPlayer1", "DXTimer1",
                         "DXSpriteEngine1", "DXInput1",     "DXSound1",     "DXWaveList1",
                         "DXImageList1",    "DXCurseurList"};
  // The count is asserted first because the loop below asks for components by index.
  ASSERT_EQ(form->ComponentCount(), 14);
  for (int32_t i = 0; i < 14; ++i) EXPECT_EQ(form->Components(i)->Name(), names[i]);
  EXPECT_EQ(form->FindComponent("DXDraw1"), form->DXDraw1);
  EXPECT_EQ(form->FindComponent("DXCurseurList"), form->DXCurseurList);
  // The arrows were placed after the picture, so they lie on top of it.
  EXPECT_EQ(form->ControlAtPos({form->Label_Up->Left() + 2, form->Label_Up->Top() + 2}),
            form->Label_Up);
  // Below the arrows, the lowest of which ends at y 362, only the picture is left.
  EXPECT_EQ(form->ControlAtPos({700, 500}), form->Image1);
  EXPECT_EQ(form->ControlAtPos({300, 300}), form->DXDraw1);
}

TEST_F(StartupTest, WindowAndDisplaySettings) {
  Start();
  ASSERT_NE(form, nullptr);
  // The same title is the caption of the error box when creation fails.
  EXPECT_EQ(Application().Title, "Dezuve_VoZ");
  EXPECT_EQ(form->Caption(), "Valdrune 1.03b");
  EXPECT_EQ(form->BorderStyle, TFormBorderStyle::bsNone);
  EXPECT_EQ(form->Font()->Name, "MS Sans Serif");
  EXPECT_EQ(form->Font()->Height, -11);
  EXPECT_EQ(form->OnCreate.MethodName, "FormCreate");
  EXPECT_EQ(form->OnKeyDown.MethodName, "FormKeyDown");
  // The display took the screen: the window covers the 800 x 600 mode.
  EXPECT_EQ(hb->WindowSettings().Width, 800);
  EXPECT_EQ(hb->WindowSettings().Height, 600);
  EXPECT_TRUE(hb->WindowSettings().FullScreen);
  EXPECT_EQ(form->Width(), 800);

  TDXDraw& d = *form->DXDraw1;
  // The display's control and surface are 600 wide although the mode is 800 wide; the remaining
  // 200 columns belong to the side panel.
  EXPECT_EQ(d.BoundsRect(), Bounds(0, 0, 600, 600));
  EXPECT_TRUE(d.Initialized());
  EXPECT_EQ(d.Surface()->Width(), 600);
  EXPECT_EQ(d.Surface()->Height(), 600);
  EXPECT_EQ(d.Display()->Width, 800);
  EXPECT_EQ(d.Display()->Height, 600);
  EXPECT_EQ(d.Display()->BitCount, 16);
  EXPECT_TRUE(d.Display()->FixedBitCount && d.Display()->FixedRatio && d.Display()->FixedSize);
  using O = TDXDrawOption;
  // The whole set is compared, so an extra option fails the test just as a lost one does.
  EXPECT_EQ(d.Options, TDXDrawOptions({O::doFullScreen, O::doAllowReboot, O::doWaitVBlank,
                                       O::doCenter, O::do3D, O::doRetainedMode, O::doHardware,
                                       O::doSelectDriver, O::doZBuffer}));
  EXPECT_TRUE(d.AutoInitialize && d.AutoSize);
  EXPECT_EQ(d.Color(), clBtnFace);
  EXPECT_EQ(d.Cursor(), crNone) << "set by DXDraw1Initialize";
  EXPECT_EQ(d.OnInitialize.MethodName, "DXDraw1Initialize");
  EXPECT_EQ(d.OnFinalize.MethodName, "DXDraw1Finalize");
  EXPECT_EQ(d.OnMouseDown.MethodName, "DXDraw1MouseDown");
  EXPECT_EQ(d.OnMouseMove.MethodName, "DXDraw1MouseMove");
  EXPECT_EQ(d.OnMouseUp.MethodName, "DXDraw1MouseUp");
}

TEST_F(StartupTest, TimerPlayerListsAndPanelSettings) {
  Start();
  ASSERT_NE(form, nullptr);
  // In milliseconds, which makes 50 ticks a second at most.
  EXPECT_EQ(form->DXTimer1->Interval(), 20u);
  EXPECT_TRUE(form->DXTimer1->Enabled());
  EXPECT_TRUE(form->DXTimer1->ActiveOnly());
  EXPECT_EQ(form->DXTimer1->OnTimer.MethodName, "DXTimer1Timer");

  TMediaPlayer& mp = *form->MediaPlayer1;
  EXPECT_EQ(mp.DeviceType, TMPDeviceTypes::dtSequencer);
  EXPECT_EQ(mp.FileName, "SFX\\Track3.mid");
  // With AutoOpen the music file is opened during loading. That is why a missing file already ends
  // the program at creation, as the nomusic case below expects.
  EXPECT_TRUE(mp.AutoOpen && mp.AutoRewind && mp.IsOpen());
  EXPECT_FALSE(mp.Visible());
  EXPECT_EQ(mp.BoundsRect(), Bounds(264, 16, 253, 30));

  // The lists and the engine point to other components of the same window; these checks show that
  // the links were resolved once loading was over.
  EXPECT_EQ(form->DXSpriteEngine1->DXDraw(), form->DXDraw1);
  EXPECT_EQ(form->DXImageList1->DXDraw(), form->DXDraw1);
  EXPECT_EQ(form->DXCurseurList->DXDraw(), form->DXDraw1);
  EXPECT_EQ(form->DXWaveList1->DXSound(), form->DXSound1);
  // Loading alone does not start the sound. SceneTest still finds it initialized after creation,
  // so it has to be started explicitly on the way.
  EXPECT_FALSE(form->DXSound1->AutoInitialize);

  // The side panel: a 200 x 600 colour JPEG, kept to the right edge.
  EXPECT_EQ(form->Image1->Align(), TAlign::alRight);
  // Left 600 plus width 200 reaches the window's right edge at 800.
  EXPECT_EQ(form->Image1->BoundsRect(), Bounds(600, 0, 200, 600));
  // The cast gives null for any other kind of graphic, so the ASSERT checks the picture's class
  // before its size is read.
  auto* jpeg = dynamic_cast<TJPEGImage*>(form->Image1->Picture()->Graphic());
  ASSERT_NE(jpeg, nullptr);
  EXPECT_EQ(jpeg->Width(), 200);
  EXPECT_EQ(jpeg->Height(), 600);
  EXPECT_FALSE(jpeg->Grayscale());
  EXPECT_EQ(form->Image1->OnMouseMove.MethodName, "Image1MouseMove");

  const struct {
    TLabel* label;
    TRect bounds;
    uint8_t code;
    const char* down;
  } arrows[] = {{form->Label_Up, Bounds(688, 232, 18, 34), 173, "Label_UpMouseDown"},
                {form->Label_Right, Bounds(728, 272, 29, 34), 174, "Label_RightMouseDown"},
                {form->Label_Down, Bounds(688, 328, 18, 34), 175, "Label_DownMouseDown"},
                {form->Label_Left, Bounds(632, 272, 29, 34), 220, "Label_LeftMouseDown"}};
  for (const auto& a : arrows) {
    SCOPED_TRACE(a.label->Name());
    EXPECT_EQ(a.label->BoundsRect(), a.bounds);
    // The caption is one raw byte above 127, hence the uint8_t in the table and the cast to char.
    // Which sign it shows depends on the Symbol font and charset checked next.
    EXPECT_EQ(a.label->Caption(), std::string(1, static_cast<char>(a.code)));
    EXPECT_EQ(a.label->Font()->Name, "Symbol");
    EXPECT_EQ(a.label->Font()->Charset, SYMBOL_CHARSET);
    EXPECT_EQ(a.label->Font()->Height, -27);
    EXPECT_EQ(a.label->Font()->Style, TFontStyles({TFontStyle::fsBold}));
    EXPECT_TRUE(a.label->Transparent);
    // If this were true, the label would take over the window's MS Sans Serif and the byte would
    // show as a different character.
    EXPECT_FALSE(a.label->ParentFont);
    EXPECT_EQ(a.label->OnMouseDown.MethodName, a.down);
    // Each arrow has its own handler for the press, but all four share one for the release.
    EXPECT_EQ(a.label->OnMouseUp.MethodName, "Label_MouseUp");
  }
}

TEST_F(StartupTest, InputSettings) {
  Start();
  ASSERT_NE(form, nullptr);
  TDXInput& in = *form->DXInput1;
  EXPECT_TRUE(in.ActiveOnly && in.UseDirectInput);
  EXPECT_EQ(in.Keyboard()->Assigns, DefaultKeyAssigns());
  EXPECT_TRUE(in.Keyboard()->Enabled && in.Keyboard()->BindInputStates);
  EXPECT_TRUE(in.Joystick()->Enabled && in.Joystick()->BindInputStates);
  // The mouse is off in this component; the game gets mouse events through the handlers of
  // DXDraw1, the picture and the labels.
  EXPECT_FALSE(in.Mouse()->Enabled || in.Mouse()->BindInputStates);
  EXPECT_FALSE(in.Keyboard()->ForceFeedback || in.Joystick()->ForceFeedback);
  const TJoystick& j = *in.Joystick();
  EXPECT_EQ(j.ID, 0);
  EXPECT_TRUE(j.AutoCenter);
  EXPECT_EQ(j.DeadZoneX(), 50);
  EXPECT_EQ(j.DeadZoneY(), 50);
  EXPECT_EQ(j.DeadZoneZ(), 50);
  EXPECT_EQ(j.RangeX, 1000);
  EXPECT_EQ(j.RangeY, 1000);
  EXPECT_EQ(j.RangeZ, 1000);
}

TEST_F(StartupTest, GameStateStartsAtItsInitialValues) {
  // These globals outlive a single test, so they are given wrong values first. The zeros below
  // then prove that starting resets them, not that they were never touched.
  MouseOverPanel = true;
  Mouse_Abs_X = StartX = EndY = ScrollDX = 7;
  Start();
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(Form1, form);
  EXPECT_EQ(Speed, 2);
  EXPECT_FALSE(MouseOverPanel);
  EXPECT_EQ(Mouse_Abs_X, 0);
  EXPECT_EQ(StartX, 0);
  EXPECT_EQ(EndY, 0);
  EXPECT_EQ(ScrollDX, 0);
  EXPECT_EQ(SelectedSprite, nullptr);
}

// The program holds the settings text the build made from the repository's.
TEST(StoredSettingsTest, EmbeddedSettingsAreTheBuiltText) {
  const TEmbeddedBytes bytes = Form1StoredSettings();
  TMemoryStream binary(std::vector<uint8_t>(bytes.Data, bytes.Data + bytes.Size));
  // Binary mode keeps the line ends as they are in the file, since the texts are compared byte for
  // byte.
  std::ifstream in(GAME_SETTINGS_TEXT, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  // A file that could not be opened also gives an empty text; this reports it before the
  // comparison.
  ASSERT_FALSE(text.str().empty());
  EXPECT_EQ(ObjectBinaryToText(binary), text.str());
}

struct CreationFailure : TNamedCase {
  fixture::TFixtureOptions options;
  // Passed to Start() as its third argument, to make the change of display mode fail.
  bool windowFails;
  const char* message;
};

class CreationFailureTest : public GameTest,
                            public ::testing::WithParamInterface<CreationFailure> {};

TEST_P(CreationFailureTest, ShowsTheErrorAndEndsTheProgram) {
  const CreationFailure& c = GetParam();
  Start(c.name, c.options, c.windowFails);
  // The global pointer must not keep a window whose creation failed.
  EXPECT_EQ(Form1, nullptr);
  EXPECT_TRUE(Application().Terminated());
  EXPECT_EQ(Application().ExitCode, 1);
  // Exactly one box, asserted before the first one is read.
  ASSERT_EQ(hb->ErrorBoxes().size(), 1u);
  EXPECT_EQ(hb->ErrorBoxes()[0].Caption, "Dezuve_VoZ");
  EXPECT_EQ(hb->ErrorBoxes()[0].Text, c.message);
  Application().Run();  // the loop does not run and the window is not shown
  EXPECT_EQ(Application().ExitCode, 1);
}

// Only the music is left out; the other options keep their defaults.
fixture::TFixtureOptions NoMusic() {
  fixture::TFixtureOptions o;
  o.Music = false;
  return o;
}

INSTANTIATE_TEST_SUITE_P(
    Errors, CreationFailureTest,
    ::testing::Values(
        CreationFailure{"nomusic", NoMusic(), false,
                        "Cannot open SFX\\Track3.mid: Cannot open file SFX\\Track3.mid."},
        CreationFailure{"nomode", {}, true, "Display mode cannot be changed (800x600 16bit)."}),
    CaseName());

}  // namespace
}  // namespace vd::test
