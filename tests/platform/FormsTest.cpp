/*
 * Checks forms and the application object on the headless backend: finding a component's owner
 * form, creating the main form, reporting errors raised on the way, finalising the display,
 * composing the window and reading stored properties. CreateForm constructs a form, sets the
 * caller's reference and then runs OnCreate, and the outcome of an error depends on which of these
 * steps raised it. The application is one shared object, so the fixture resets it before and after
 * every test. TProbeForm's failures are steered by static flags, which the tests set and clear
 * themselves.
 */
#include "valdrune/window/Forms.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "valdrune/backend/HeadlessBackend.h"
#include "valdrune/dx/Display.h"
#include "valdrune/dx/Timer.h"
#include "valdrune/graphics/Surface.h"
#include "valdrune/test/Headless.h"
#include "valdrune/test/Print.h"
#include "valdrune/window/Registration.h"

namespace vd {
namespace {

class FormsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::InstallHeadless();
    Application().Reset();
  }
  void TearDown() override { Application().Reset(); }
};

TEST_F(FormsTest, GetOwnerFormWalksTheOwnerChainFromTheComponentItself) {
  TForm form(nullptr);
  // The owner given to the constructor destroys these components, so nothing is deleted here.
  auto* inner = new TComponent(&form);
  auto* deeper = new TComponent(inner);
  TComponent loose(nullptr);
  auto* under = new TComponent(&loose);
  EXPECT_EQ(GetOwnerForm(&form), &form);
  EXPECT_EQ(GetOwnerForm(inner), &form);
  EXPECT_EQ(GetOwnerForm(deeper), &form);
  // A chain that ends in a component that is not a form gives null, as does a null component.
  EXPECT_EQ(GetOwnerForm(under), nullptr);
  EXPECT_EQ(GetOwnerForm(nullptr), nullptr);
}

// A main window as the program makes it: its settings are set in the constructor (where
// the stored settings are read), OnCreate runs afterwards.
class TProbeForm : public TDXForm {
 public:
  // The constructor's failure comes before OnCreate is assigned, so a form that fails here never
  // has a handler to run.
  explicit TProbeForm(TComponent* owner) : TDXForm(owner) {
    SetCaption("Valdrune 1.03b");
    BorderStyle = TFormBorderStyle::bsNone;
    SetBounds(192, 83, 792, 573);
    if (failInConstructor) throw EMCIDeviceError("The specified file was not found");
    OnCreate = TNotifyEvent([this](TObject*) {
      // True only if CreateForm stored the new form in the reference before it ran OnCreate.
      createdRefSet = created == this;
      if (failInCreate) throw EPictureCollectionError("Image 'herbe' not found");
      // The last step of the handler, so it stays false when the error above is raised.
      afterFailure = true;
    });
  }
  // Static because CreateForm makes the form itself: a test has no object to set the flags on
  // beforehand.
  static inline bool failInConstructor = false, failInCreate = false;
  static inline TProbeForm* created = nullptr;
  bool createdRefSet = false, afterFailure = false;
};

TEST_F(FormsTest, CreateFormRunsOnCreateOnceTheReferenceIsSet) {
  TProbeForm::failInConstructor = TProbeForm::failInCreate = false;
  Application().CreateForm(TProbeForm::created);
  ASSERT_NE(TProbeForm::created, nullptr);
  EXPECT_EQ(Application().MainForm(), TProbeForm::created);
  EXPECT_TRUE(TProbeForm::created->createdRefSet);
  EXPECT_EQ(TProbeForm::created->Owner(), &Application());
  EXPECT_TRUE(test::Headless().ErrorBoxes().empty());
}

TEST_F(FormsTest, AnErrorInOnCreateIsShownAndTheProgramGoesOn) {
  TProbeForm::failInConstructor = false;
  TProbeForm::failInCreate = true;
  Application().Title = "Dezuve_VoZ";
  Application().CreateForm(TProbeForm::created);
  // Cleared before the first ASSERT, which may leave the test early and would let the flag reach
  // later tests.
  TProbeForm::failInCreate = false;
  ASSERT_NE(TProbeForm::created, nullptr);
  EXPECT_FALSE(TProbeForm::created->afterFailure);  // the handler's later steps are skipped
  EXPECT_FALSE(Application().Terminated());
  ASSERT_EQ(test::Headless().ErrorBoxes().size(), 1u);
  EXPECT_EQ(test::Headless().ErrorBoxes()[0].Caption, "Dezuve_VoZ");
  // The box adds the closing full stop; the exception's own message has none.
  EXPECT_EQ(test::Headless().ErrorBoxes()[0].Text, "Image 'herbe' not found.");
}

TEST_F(FormsTest, AnErrorWhileTheMainWindowIsCreatedEndsTheProgramAfterTheBox) {
  TProbeForm::failInConstructor = true;
  Application().Title = "Dezuve_VoZ";
  Application().CreateForm(TProbeForm::created);
  TProbeForm::failInConstructor = false;
  // The reference must be null even if an earlier test left a form in it.
  EXPECT_EQ(TProbeForm::created, nullptr);
  EXPECT_EQ(Application().MainForm(), nullptr);
  EXPECT_TRUE(Application().Terminated());
  // Unlike an error in OnCreate, a failed constructor leaves no main window to go on with, so the
  // program ends with code 1.
  EXPECT_EQ(Application().ExitCode, 1);
  Application().Run();  // returns at once: no window was ever opened
  EXPECT_FALSE(test::Headless().WindowOpen());
  ASSERT_EQ(test::Headless().ErrorBoxes().size(), 1u);
  EXPECT_EQ(test::Headless().ErrorBoxes()[0].Text, "The specified file was not found.");
}

TEST_F(FormsTest, DestroyingTheFormFinalisesTheDisplayWhileItsComponentsExist) {
  // The display's OnFinalize reaches a component created after it (the game disables its
  // timer there); the form must finalise before it destroys any component.
  std::vector<std::string> log;
  {
    TForm form(nullptr);
    auto* draw = new TDXDraw(&form);
    draw->SetParent(&form);
    auto* timer = new TDXTimer(&form);
    // `timer` is captured by value because the local pointer goes out of scope before the form
    // declared ahead of it is destroyed. A captured reference would dangle by the time the handler
    // runs.
    draw->OnFinalize = TNotifyEvent([&, timer](TObject*) {
      log.push_back(timer->Enabled() ? "finalize, timer alive" : "finalize, timer off");
      timer->SetEnabled(false);
    });
    form.OnDestroy = TNotifyEvent([&](TObject*) { log.push_back("OnDestroy"); });
    // Gives the display something to finalise when the form goes.
    draw->Initialize();
  }
  // OnDestroy comes first, then a single finalisation that finds the timer still enabled.
  EXPECT_EQ(log, (std::vector<std::string>{"OnDestroy", "finalize, timer alive"}));
}

TEST_F(FormsTest, TheWindowShowsTheFormAndItsCaption) {
  TForm form(nullptr);
  form.SetBounds(0, 0, 64, 32);
  form.SetColor(RGB(255, 0, 0));
  form.SetCaption("Valdrune 1.03b");
  EXPECT_FALSE(test::Headless().WindowOpen());
  // The window opens on Show; constructing the form and setting its properties opens none.
  form.Show();
  ASSERT_TRUE(test::Headless().WindowOpen());
  EXPECT_EQ(test::Headless().WindowSettings().Caption, "Valdrune 1.03b");
  EXPECT_FALSE(test::Headless().WindowSettings().FullScreen);
  form.UpdateWindow();
  const TDirectDrawSurface& s = test::Headless().Screen();
  ASSERT_EQ(s.Width(), 64);
  // The last pixel of the 64 x 32 window, so the colour fills it to the far corner.
  EXPECT_EQ(s.Pixel(63, 31), s.ConvertRGB(255, 0, 0));

  // Nothing is composed again until something changes.
  const int32_t presents = test::Headless().PresentCount();
  form.UpdateWindow();
  EXPECT_EQ(test::Headless().PresentCount(), presents);
  form.SetColor(RGB(0, 255, 0));
  form.UpdateWindow();
  EXPECT_EQ(s.Pixel(0, 0), s.ConvertRGB(0, 255, 0));

  // Makes the backend refuse to open windows; Show must raise an error rather than go on without
  // one.
  test::Headless().SetWindowFails(true);
  TForm other(nullptr);
  EXPECT_THROW(other.Show(), EOutOfResources);
}

TEST_F(FormsTest, StoredWindowSettingsAreRegistered) {
  RegisterWindowClasses();
  const TClassInfo* ci = FindClass("TDXForm");
  ASSERT_NE(ci, nullptr);
  EXPECT_TRUE(ci->InheritsFrom(TCustomForm::StaticClass()));
  TDXForm form(nullptr);
  // Properties are set by name, as when stored settings are read. The client size becomes the full
  // size of the bounds: a ClientWidth of 792 gives bounds 792 wide, with nothing added for a
  // border.
  ci->FindProp("Left")->SetOrd(form, 192);
  ci->FindProp("Top")->SetOrd(form, 83);
  ci->FindProp("ClientWidth")->SetOrd(form, 792);
  ci->FindProp("ClientHeight")->SetOrd(form, 573);
  ci->FindProp("Caption")->SetStr(form, "Valdrune 1.03b");
  EXPECT_EQ(form.BoundsRect(), Bounds(192, 83, 792, 573));
  EXPECT_EQ(form.Caption(), "Valdrune 1.03b");

  const TPropInfo* border = ci->FindProp("BorderStyle");
  ASSERT_NE(border, nullptr);
  EXPECT_EQ(border->Members[0], "bsNone");
  // Enumerations are set by position in Members, so 0 selects "bsNone".
  border->SetOrd(form, 0);
  EXPECT_EQ(form.BorderStyle, TFormBorderStyle::bsNone);

  TPersistent* font = ci->FindProp("Font")->GetObj(form);
  // The property gives the form's own font object, so values set through it change the form
  // directly.
  ASSERT_EQ(font, form.Font());
  for (const char* name : {"Name", "Charset", "Height", "Color", "Style"})
    EXPECT_NE(ClassInfoOf(*font).FindProp(name), nullptr) << name;
  int64_t v = 0;
  // Colour names are found whatever their case.
  EXPECT_TRUE(IdentToInt(*ci->FindProp("Color")->Idents, "clbtnface", v));
  for (const char* name : {"OnCreate", "OnKeyDown"})
    EXPECT_EQ(ci->FindProp(name)->Kind, TTypeKind::Method) << name;
}

}  // namespace
}  // namespace vd
