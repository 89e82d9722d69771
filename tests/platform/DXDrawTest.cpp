#include "valdrune/dx/Display.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "valdrune/backend/HeadlessBackend.h"
#include "valdrune/dx/Registration.h"
#include "valdrune/graphics/Surface.h"
#include "valdrune/test/Headless.h"
#include "valdrune/test/Print.h"
#include "valdrune/text/Canvas.h"
#include "valdrune/window/Forms.h"

namespace vd {
namespace {

using N = TDXDrawNotifyType;

// A value outside the listed kinds becomes "?", so an unexpected notification still shows up in a
// log comparison.
const char* NameOf(N t) {
  switch (t) {
    case N::dxntDestroying:
      return "Destroying";
    case N::dxntInitializing:
      return "Initializing";
    case N::dxntInitialize:
      return "Initialize";
    case N::dxntInitializeSurface:
      return "InitializeSurface";
    case N::dxntFinalize:
      return "Finalize";
    case N::dxntFinalizeSurface:
      return "FinalizeSurface";
    case N::dxntRestore:
      return "Restore";
    case N::dxntSetSurfaceSize:
      return "SetSurfaceSize";
  }
  return "?";
}

// Records every notification as "name:kind", into a log shared by several recorders.
class TRecorder : public IDXDrawNotify {
 public:
  // The log is held by reference and must outlive the recorder. It must also outlive a display the
  // recorder is still bound to, since destroying the display adds entries; the tests therefore
  // declare the log first.
  TRecorder(std::string name, std::vector<std::string>& log) : name_(std::move(name)), log_(log) {}
  void DXDrawNotify(TCustomDXDraw& sender, TDXDrawNotifyType type) override {
    log_.push_back(name_ + ":" + NameOf(type));
    // The callback runs after the entry is logged, so notifications it causes appear behind the
    // one that triggered them.
    if (onNotify) onNotify(sender, type);
  }
  std::function<void(TCustomDXDraw&, TDXDrawNotifyType)> onNotify;

 private:
  std::string name_;
  std::vector<std::string>& log_;
};

using Log = std::vector<std::string>;

class DXDrawTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::InstallHeadless();
    Application().Reset();
  }
  void TearDown() override { Application().Reset(); }
};

TEST_F(DXDrawTest, NotificationOrderThroughALifetime) {
  Log log;
  TRecorder a("a", log), b("b", log);
  // Held by pointer so that destroying the display can be a step of the test, with the recorders
  // and the log still alive to receive its last notifications.
  auto d = std::make_unique<TDXDraw>(nullptr);

  d->RegisterNotifyEvent(&a);  // not initialised: nothing yet
  EXPECT_TRUE(log.empty());
  d->Initialize();
  EXPECT_EQ(log, (Log{"a:Initialize", "a:Restore"}));

  log.clear();
  d->RegisterNotifyEvent(&b);  // initialised: at once
  d->RegisterNotifyEvent(&b);  // already bound: nothing
  EXPECT_EQ(log, (Log{"b:Initialize", "b:Restore"}));

  log.clear();
  d->UnRegisterNotifyEvent(&a);
  d->UnRegisterNotifyEvent(&a);  // no longer bound: nothing
  EXPECT_EQ(log, (Log{"a:Finalize"}));

  log.clear();
  d->Finalize();
  d->Finalize();  // not initialised: nothing
  EXPECT_EQ(log, (Log{"b:Finalize"}));

  log.clear();
  d->UnRegisterNotifyEvent(&b);  // not initialised: unbinding is silent
  d->RegisterNotifyEvent(&b);
  d->RegisterNotifyEvent(&a);
  d->Initialize();
  d->Initialize();  // re-initialising finalises first
  // Each pass reaches both recorders before the next kind starts. b comes first because both were
  // unbound and b was bound again first. The second Initialize contributes the six entries from
  // "b:Finalize" on.
  EXPECT_EQ(log, (Log{"b:Initialize", "a:Initialize", "b:Restore", "a:Restore", "b:Finalize",
                      "a:Finalize", "b:Initialize", "a:Initialize", "b:Restore", "a:Restore"}));

  log.clear();
  d.reset();
  // The display is still initialised here, so its destruction sends the finalise pass before the
  // destroying pass.
  EXPECT_EQ(log, (Log{"b:Finalize", "a:Finalize", "b:Destroying", "a:Destroying"}));
}

TEST_F(DXDrawTest, DestroyingAnUninitialisedDisplaySendsOnlyDestroying) {
  Log log;
  TRecorder a("a", log);
  {
    // The inner scope ends the display's life before the log is compared.
    TDXDraw d(nullptr);
    d.RegisterNotifyEvent(&a);
  }
  EXPECT_EQ(log, (Log{"a:Destroying"}));
}

TEST_F(DXDrawTest, BindingWhileInitialisingGetsNoRestoreOfItsOwn) {
  // A component that binds during the initialised notification must be restored once,
  // by the restore pass that follows, not twice.
  Log log;
  TRecorder a("a", log), late("late", log);
  TDXDraw d(nullptr);
  a.onNotify = [&](TCustomDXDraw& sender, N t) {
    if (t == N::dxntInitialize) {
      // Initializing() holds during the Initialize pass and is false again once Initialize() has
      // returned.
      EXPECT_TRUE(sender.Initializing());
      sender.RegisterNotifyEvent(&late);
    }
  };
  d.RegisterNotifyEvent(&a);
  d.Initialize();
  EXPECT_FALSE(d.Initializing());
  EXPECT_EQ(log, (Log{"a:Initialize", "late:Initialize", "a:Restore", "late:Restore"}));
}

TEST_F(DXDrawTest, ComponentsMayUnbindThemselvesWhileNotified) {
  // Image lists and the engine component unbind themselves on being-destroyed; a component
  // may also drop another one while it is told of the finalisation.
  Log log;
  TRecorder a("a", log), b("b", log);
  auto d = std::make_unique<TDXDraw>(nullptr);
  // The callback changes the display's list of bound recorders while a pass is running over it: a
  // removes b during the finalise pass and itself during the destroying pass. The pass has to
  // survive both without skipping or repeating a recorder.
  a.onNotify = [&](TCustomDXDraw& sender, N t) {
    if (t == N::dxntFinalize) sender.UnRegisterNotifyEvent(&b);
    if (t == N::dxntDestroying) sender.UnRegisterNotifyEvent(&a);
  };
  d->RegisterNotifyEvent(&a);
  d->RegisterNotifyEvent(&b);
  d->Initialize();
  // Drops the entries of the initialisation, leaving only what the destruction sends.
  log.clear();
  d.reset();
  // b is dropped while still initialised, so it hears of the finalisation exactly once.
  EXPECT_EQ(log, (Log{"a:Finalize", "b:Finalize", "a:Destroying"}));
}

TEST_F(DXDrawTest, UnownedDisplayGivesItsBackSurface) {
  TDXDraw d(nullptr);
  EXPECT_FALSE(d.Initialized());
  EXPECT_FALSE(d.CanDraw());
  // The surface object exists before the first initialisation, so callers may fetch it at that
  // point; CanDraw() tells whether it is ready for drawing.
  ASSERT_NE(d.Surface(), nullptr);
  d.Flip();  // nothing to present: no effect, no failure

  d.Initialize();
  EXPECT_TRUE(d.Initialized());
  EXPECT_TRUE(d.CanDraw());
  EXPECT_EQ(d.Surface()->Width(), 600);
  EXPECT_EQ(d.Surface()->Height(), 600);
  EXPECT_EQ(d.Surface()->PixelFormat(), TSurfacePixelFormat::RGB565);
  EXPECT_EQ(d.Surface()->DXDraw(), &d);
  d.Flip();

  d.Finalize();
  EXPECT_FALSE(d.CanDraw());
  // Finalize() empties the surface but keeps the object, so Surface() can still be dereferenced
  // here.
  EXPECT_TRUE(d.Surface()->Empty());

  // Without AutoSize the stored surface size applies from the next initialisation.
  d.AutoSize = false;
  d.SetSurfaceWidth(320);
  d.SetSurfaceHeight(200);
  d.Initialize();
  EXPECT_EQ(d.Surface()->Width(), 320);
  EXPECT_EQ(d.Surface()->Height(), 200);
}

TEST_F(DXDrawTest, EventsRunInsideTheNotificationOrder) {
  Log log;
  TRecorder a("a", log);
  TDXDraw d(nullptr);
  d.RegisterNotifyEvent(&a);
  // The handlers write into the recorder's log, which places them in the sequence: each runs after
  // the recorder has been told of the same step, and OnInitialize runs before the restore pass.
  d.OnInitialize = TNotifyEvent([&](TObject*) { log.push_back("OnInitialize"); });
  d.OnFinalize = TNotifyEvent([&](TObject*) {
    EXPECT_TRUE(d.Initialized());  // the surfaces are still there for the handler
    log.push_back("OnFinalize");
  });
  d.Initialize();
  d.Finalize();
  EXPECT_EQ(log, (Log{"a:Initialize", "OnInitialize", "a:Restore", "a:Finalize", "OnFinalize"}));
}

TEST_F(DXDrawTest, ModeThatCannotBeHadRaisesTheDisplayError) {
  struct Case {
    bool windowFails;
    int32_t bitCount;
    bool fixedBitCount;
    const char* message;  // nullptr: initialises
  };
  // The message names the wanted mode, with the case's BitCount as its last number. A depth of 8
  // is refused when FixedBitCount insists on it; otherwise the display settles for 16 bit, seen
  // below as RGB565. A depth of 16 fails only where the window is made to fail.
  const Case cases[] = {
      {true, 16, true, "Display mode cannot be changed (800x600 16bit)"},
      {false, 8, true, "Display mode cannot be changed (800x600 8bit)"},
      {false, 8, false, nullptr},  // another depth is accepted in place of 8
      {false, 16, true, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message ? c.message : "initialises");
    // The backend is installed once for the whole test, so each pass sets the flag itself instead
    // of inheriting the value of the case before.
    test::Headless().SetWindowFails(c.windowFails);
    TForm form(nullptr);
    Log log;
    TRecorder a("a", log);
    auto* d = new TDXDraw(&form);
    d->SetParent(&form);
    d->Options = {TDXDrawOption::doFullScreen};
    d->Display()->BitCount = c.bitCount;
    d->Display()->FixedBitCount = c.fixedBitCount;
    d->RegisterNotifyEvent(&a);
    if (c.message) {
      try {
        d->Initialize();
        // Reached only if Initialize() returns, so a missing error fails the test instead of
        // passing unnoticed.
        ADD_FAILURE() << "no error";
      } catch (const EDXDrawError& e) {
        EXPECT_EQ(e.Message, c.message);
      }
      EXPECT_FALSE(d->Initialized());
      EXPECT_FALSE(d->Initializing());
      EXPECT_TRUE(d->Surface()->Empty());
      // The error comes before the Initialize pass, so the recorder hears nothing at all, not even
      // a finalisation.
      EXPECT_TRUE(log.empty());
    } else {
      d->Initialize();
      EXPECT_TRUE(d->Initialized());
      EXPECT_EQ(d->Surface()->PixelFormat(), TSurfacePixelFormat::RGB565);
      EXPECT_TRUE(test::Headless().WindowSettings().FullScreen);
    }
    // The recorder is declared after the form and dies first, while the display still exists.
    // Unbinding it keeps the display from notifying a recorder that is gone.
    d->UnRegisterNotifyEvent(&a);
  }
}

TEST_F(DXDrawTest, FullScreenDisplayTakesTheScreenAndFlipsIntoItsPlace) {
  TForm form(nullptr);
  // The starting bounds differ from the screen's in position and size, so the check after
  // Initialize() cannot pass by chance.
  form.SetBounds(192, 83, 792, 573);
  form.SetColor(RGB(0, 0, 255));
  auto* d = new TDXDraw(&form);
  d->SetParent(&form);
  d->Options = {TDXDrawOption::doFullScreen, TDXDrawOption::doWaitVBlank};
  d->Initialize();

  // The form covers the 800 x 600 screen; the display keeps its 600 x 600 place.
  EXPECT_EQ(form.BoundsRect(), Bounds(0, 0, 800, 600));
  const TWindowSettings& w = test::Headless().WindowSettings();
  EXPECT_EQ(w.Width, 800);
  EXPECT_EQ(w.Height, 600);
  EXPECT_TRUE(w.FullScreen);
  EXPECT_TRUE(w.WaitVBlank);

  form.UpdateWindow();  // the window system draws the form once
  TDirectDrawSurface& back = *d->Surface();
  const uint32_t red = back.ConvertRGB(255, 0, 0);
  back.Fill(red);
  // A single green pixel in the last corner of the 600 x 600 surface. Finding it at (599, 599) on
  // the screen shows that the picture was neither shifted nor scaled.
  back.SetPixel(599, 599, back.ConvertRGB(0, 255, 0));
  // Counted as a difference, because drawing the form may already have presented.
  const int32_t before = test::Headless().PresentCount();
  d->Flip();
  EXPECT_EQ(test::Headless().PresentCount(), before + 1);

  const TDirectDrawSurface& screen = test::Headless().Screen();
  EXPECT_EQ(screen.Pixel(0, 0), red);
  EXPECT_EQ(screen.Pixel(598, 598), red);
  EXPECT_EQ(screen.Pixel(599, 599), back.ConvertRGB(0, 255, 0));
  // Column 600 is the first one to the right of the display, whose columns are 0 to 599.
  EXPECT_EQ(screen.Pixel(600, 0), screen.ConvertRGB(0, 0, 255));  // the form beside it
  EXPECT_EQ(screen.Pixel(799, 599), screen.ConvertRGB(0, 0, 255));
}

TEST_F(DXDrawTest, TheScalingSettingReachesTheWindow) {
  RegisterDXClasses();
  const TPropInfo* scaling = FindClass("TDXDraw")->FindProp("Scaling");
  ASSERT_NE(scaling, nullptr);
  EXPECT_EQ(scaling->Members, (std::vector<std::string>{"dsFit", "dsWholeNumbers"}));
  for (bool whole : {false, true}) {
    TForm form(nullptr);
    auto* d = new TDXDraw(&form);
    d->SetParent(&form);
    EXPECT_EQ(d->Scaling, TDXDrawScaling::dsFit);
    scaling->SetOrd(*d, whole ? 1 : 0);  // as the stored settings set it
    d->Options = {TDXDrawOption::doFullScreen};
    d->Initialize();
    EXPECT_EQ(test::Headless().WindowSettings().WholeNumberScale, whole);
  }
}

TEST_F(DXDrawTest, AutoInitializeInitialisesWhenLoaded) {
  for (bool autoInit : {true, false}) {
    TForm form(nullptr);
    auto* d = new TDXDraw(&form);
    d->SetParent(&form);
    d->AutoInitialize = autoInit;
    // Sets the loading state by hand, as it would be during streaming. Loaded() must clear it
    // whether or not the display then initialises.
    d->IncludeState(csLoading);
    d->Loaded();
    EXPECT_EQ(d->Initialized(), autoInit);
    EXPECT_FALSE(d->ComponentState() & csLoading);
  }
}

TEST_F(DXDrawTest, PublishedSettingsForTheComponentStream) {
  // Registration has to come before FindClass(), which looks the class up by name.
  RegisterDXClasses();
  const TClassInfo* ci = FindClass("TDXDraw");
  ASSERT_NE(ci, nullptr);
  TForm form(nullptr);
  TComponent* made = ci->Construct(&form);
  auto* d = dynamic_cast<TDXDraw*>(made);
  ASSERT_NE(d, nullptr);

  const TPropInfo* options = ci->FindProp("Options");
  ASSERT_NE(options, nullptr);
  EXPECT_EQ(options->Kind, TTypeKind::Set);
  // The order matters as well as the names: a member's position is its bit number in the value
  // SetOrd() takes.
  EXPECT_EQ(options->Members,
            (std::vector<std::string>{
                "doFullScreen", "doNoWindowChange", "doAllowReboot", "doWaitVBlank",
                "doAllowPalette256", "doSystemMemory", "doStretch", "doCenter", "doFlip", "do3D",
                "doDirectX7Mode", "doRetainedMode", "doHardware", "doSelectDriver", "doZBuffer"}));
  // Bits 0, 3 and 14 select the first, fourth and fifteenth members: doFullScreen, doWaitVBlank
  // and doZBuffer. doFlip is bit 8 and stays out.
  options->SetOrd(*d, (1 << 0) | (1 << 3) | (1 << 14));
  EXPECT_TRUE(d->Options.Contains(TDXDrawOption::doFullScreen));
  EXPECT_TRUE(d->Options.Contains(TDXDrawOption::doWaitVBlank));
  EXPECT_TRUE(d->Options.Contains(TDXDrawOption::doZBuffer));
  EXPECT_FALSE(d->Options.Contains(TDXDrawOption::doFlip));

  // Display.* through the sub-object, as the reader's dotted paths go.
  const TPropInfo* display = ci->FindProp("Display");
  ASSERT_NE(display, nullptr);
  TPersistent* sub = display->GetObj(*d);
  // It must be the display's own object, not a copy, or the values written below would not show in
  // d->Display().
  ASSERT_EQ(sub, d->Display());
  for (const char* name : {"Width", "Height", "BitCount"}) {
    const TPropInfo* p = ClassInfoOf(*sub).FindProp(name);
    ASSERT_NE(p, nullptr) << name;
    p->SetOrd(*sub, 77);
  }
  for (const char* name : {"FixedBitCount", "FixedRatio", "FixedSize"}) {
    const TPropInfo* p = ClassInfoOf(*sub).FindProp(name);
    ASSERT_NE(p, nullptr) << name;
    p->SetOrd(*sub, 0);
  }
  EXPECT_EQ(d->Display()->Width, 77);
  EXPECT_EQ(d->Display()->BitCount, 77);
  EXPECT_FALSE(d->Display()->FixedRatio);

  for (const char* name : {"AutoInitialize", "AutoSize", "SurfaceWidth", "SurfaceHeight", "Color",
                           "TabOrder", "Left", "Top", "Width", "Height"})
    EXPECT_NE(ci->FindProp(name), nullptr) << name;
  for (const char* name :
       {"OnInitialize", "OnFinalize", "OnMouseDown", "OnMouseMove", "OnMouseUp"}) {
    const TPropInfo* p = ci->FindProp(name);
    ASSERT_NE(p, nullptr) << name;
    EXPECT_EQ(p->Kind, TTypeKind::Method);
  }
  int64_t v = 0;
  ASSERT_NE(ci->FindProp("Color")->Idents, nullptr);
  EXPECT_TRUE(IdentToInt(*ci->FindProp("Color")->Idents, "clBtnFace", v));
  // The colour constant has its top bit set, so as a signed 32 bit number it is -2147483633. The
  // identifier table must give that value, not the positive 2147483663.
  EXPECT_EQ(v, static_cast<int32_t>(0x8000000Fu));
}

}  // namespace
}  // namespace vd

namespace vd {
namespace {

TEST_F(DXDrawTest, AFrameDrawnOnTheBackSurfaceShowsWhereItBelongs) {
  // The frame cycle's path: a keyed pattern and overlay text onto the back surface, the
  // canvas released, the flip; then the window picture read back.
  TForm form(nullptr);
  form.SetColor(RGB(0, 0, 128));
  auto* d = new TDXDraw(&form);
  d->SetParent(&form);
  d->Options = {TDXDrawOption::doFullScreen};
  d->Initialize();
  form.Show();
  form.UpdateWindow();

  TDirectDrawSurface& back = *d->Surface();
  const uint32_t grass = back.ConvertRGB(0, 128, 0), key = back.ConvertRGB(255, 0, 255);
  const uint32_t body = back.ConvertRGB(200, 100, 50);
  back.Fill(grass);
  // A 32 x 32 pattern: a keyed frame of 4 pixels around an opaque body.
  TDirectDrawSurface pattern;
  pattern.SetSize(32, 32, TSurfacePixelFormat::RGB565, true);
  pattern.Fill(key);
  // Right and bottom are exclusive: the body covers 4 to 27 in both directions, which leaves 4
  // keyed pixels on each side of the 32.
  const TRect inner{4, 4, 28, 28};
  pattern.Fill(body, &inner);
  pattern.SetColorKey(key);
  back.Draw(-10, 100, Bounds(0, 0, 32, 32), pattern, true);  // partly off the left edge

  TDirectDrawSurfaceCanvas& canvas = back.Canvas();
  // Without a clear brush the text would paint its background, and the grass counted between the
  // letters would be gone.
  canvas.Brush.Style = TBrushStyle::bsClear;
  canvas.Font.Color = clWhite;
  canvas.Font.SetSize(9);
  canvas.TextOut(30, 30, "FPS /max =   50 /   50");
  const int32_t textW = canvas.TextWidth("FPS /max =   50 /   50");
  const int32_t textH = canvas.TextHeight("FPS /max =   50 /   50");
  canvas.Release();
  d->Flip();

  const TDirectDrawSurface& screen = test::Headless().Screen();
  // The pattern: its columns 10..31 at x 0..21, the keyed frame showing the grass.
  EXPECT_EQ(screen.Pixel(0, 100), grass);   // pattern (10, 0): keyed
  EXPECT_EQ(screen.Pixel(0, 104), body);    // pattern (10, 4)
  EXPECT_EQ(screen.Pixel(17, 127), body);   // pattern (27, 27)
  EXPECT_EQ(screen.Pixel(18, 127), grass);  // pattern (28, 27): keyed
  EXPECT_EQ(screen.Pixel(22, 110), grass);  // beyond the pattern
  // The text: white letters inside its box at (30, 30), the grass between them.
  const uint32_t white = back.ConvertRGB(255, 255, 255);
  int32_t letters = 0, between = 0, stray = 0;
  // The scan starts 10 pixels left of and above the text box and runs 10 past its right edge, so
  // white pixels that leave the box are counted as stray.
  for (int32_t y = 20; y < 70; ++y)
    for (int32_t x = 20; x < 40 + textW; ++x) {
      const bool inBox = x >= 30 && x < 30 + textW && y >= 30 && y < 30 + textH;
      const uint32_t px = screen.Pixel(x, y);
      if (px == white) (inBox ? letters : stray)++;
      if (inBox && px == grass) ++between;
    }
  EXPECT_GT(letters, 50);
  // Glyphs are thin, so more grass than white is expected inside the box; a box filled with white
  // would fail here.
  EXPECT_GT(between, letters);
  EXPECT_EQ(stray, 0);
  // The side panel keeps the form's colour.
  EXPECT_EQ(screen.Pixel(600, 100), screen.ConvertRGB(0, 0, 128));
  EXPECT_EQ(screen.Pixel(799, 599), screen.ConvertRGB(0, 0, 128));
}

}  // namespace
}  // namespace vd
