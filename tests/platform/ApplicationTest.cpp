#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "valdrune/backend/HeadlessBackend.h"
#include "valdrune/dx/Display.h"
#include "valdrune/dx/Timer.h"
#include "valdrune/test/Headless.h"
#include "valdrune/window/Forms.h"

namespace vd {
namespace {

class ApplicationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::InstallHeadless();
    Application().Reset();
    Application().Title = "Dezuve_VoZ";
    TGameFormLog() = &log;
  }
  // The forms go before the log their handlers write to.
  void TearDown() override { Application().Reset(); }
  static std::vector<std::string>*& TGameFormLog();
  std::vector<std::string> log;
};

TEST_F(ApplicationTest, ErrorBoxTextEndsWithOneFullStop) {
  const std::pair<std::string, std::string> cases[] = {
      {"Integer overflow", "Integer overflow."},
      {"Wave 'Arghh' not found", "Wave 'Arghh' not found."},
      {"Already done.", "Already done."},
      {"Index of the list exceeds the range. (3)", "Index of the list exceeds the range. (3)."},
      {"Ends with a bang!", "Ends with a bang!."},
      {"", "."},
  };
  for (const auto& [message, text] : cases) EXPECT_EQ(TApplication::ErrorBoxText(message), text);

  Application().ShowException("Range check error");
  const auto& boxes = test::Headless().ErrorBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].Caption, "Dezuve_VoZ");
  EXPECT_EQ(boxes[0].Text, "Range check error.");
}

// A main window with a frame timer and a display, as the game has them.
class TGameForm : public TForm {
 public:
  explicit TGameForm(TComponent* owner) : TForm(owner) {
    draw = new TDXDraw(this);
    draw->SetParent(this);
    draw->Options = {TDXDrawOption::doFullScreen};
    timer = new TDXTimer(this);
    timer->SetInterval(20);
    timer->SetEnabled(false);
    draw->OnInitialize = TNotifyEvent([this](TObject*) { timer->SetEnabled(true); });
    draw->OnFinalize = TNotifyEvent([this](TObject*) {
      timer->SetEnabled(false);
      log->push_back("finalized");
    });
    draw->Initialize();
  }
  TDXDraw* draw;
  TDXTimer* timer;
  static inline std::vector<std::string>* log = nullptr;
};

std::vector<std::string>*& ApplicationTest::TGameFormLog() {
  return TGameForm::log;
}

TEST_F(ApplicationTest, TheLoopRunsUntilTheMainWindowClosesAndThenDestroysIt) {
  TGameForm* form = nullptr;
  Application().CreateForm(form);
  ASSERT_NE(form, nullptr);
  THeadlessBackend& b = test::Headless();
  form->OnKeyDown = TKeyEvent([&](TObject*, uint16_t& key, TShiftState) {
    log.push_back("key " + std::to_string(key));
    if (key == 27) form->Close();
  });
  form->timer->OnTimer = TDXTimerEvent([&](TObject*, int32_t) {
    log.push_back("tick " + std::to_string(b.Ticks()));
    if (b.Ticks() == 40) b.InjectKeyDown(65);
    if (b.Ticks() == 60) b.InjectKeyDown(27);
  });
  Application().Run();
  EXPECT_EQ(log, (std::vector<std::string>{"tick 20", "tick 40", "key 65", "tick 60", "key 27",
                                           "finalized"}));
  EXPECT_EQ(Application().MainForm(), nullptr);
  EXPECT_EQ(Application().ComponentCount(), 0);
  EXPECT_EQ(Application().ExitCode, 0);
  EXPECT_GE(b.PresentCount(), 1);  // the window was drawn
}

// A backend whose host owns the event loop, as a browser page does: it keeps the loop's
// steps for the host to call.
class TSteppedBackend : public THeadlessBackend {
 public:
  void RunLoop(std::function<bool()> step, std::function<void()> finish) override {
    Step = std::move(step);
    Finish = std::move(finish);
  }
  std::function<bool()> Step;
  std::function<void()> Finish;
};

TEST_F(ApplicationTest, ABackendThatOwnsTheLoopStepsItAndEndsIt) {
  auto owned = std::make_unique<TSteppedBackend>();
  TSteppedBackend& b = *owned;
  SetBackend(std::move(owned));
  TGameForm* form = nullptr;
  Application().CreateForm(form);
  form->timer->OnTimer =
      TDXTimerEvent([&](TObject*, int32_t) { log.push_back("tick " + std::to_string(b.Ticks())); });
  Application().Run();  // returns at once: the host runs the loop
  ASSERT_TRUE(b.Step && b.Finish);
  EXPECT_EQ(Application().MainForm(), form);
  // Each step handles one event or runs one idle pass; the clock is the host's.
  b.AdvanceTicks(20);
  EXPECT_TRUE(b.Step());
  b.InjectQuit();
  EXPECT_TRUE(b.Step());                      // the close
  EXPECT_FALSE(b.Step());                     // the loop has ended
  EXPECT_EQ(Application().MainForm(), form);  // until the host finishes it
  b.Finish();
  EXPECT_EQ(log, (std::vector<std::string>{"tick 20", "finalized"}));
  EXPECT_EQ(Application().MainForm(), nullptr);
  EXPECT_EQ(Application().ComponentCount(), 0);
  test::InstallHeadless();
}

TEST_F(ApplicationTest, AnErrorInAHandlerIsShownAndTheLoopGoesOn) {
  TForm* form = nullptr;
  Application().CreateForm(form);
  int downs = 0;
  form->OnMouseDown = TMouseEvent([&](TObject*, TMouseButton, TShiftState, int32_t, int32_t) {
    ++downs;
    throw ERangeError("Range check error");
  });
  THeadlessBackend& b = test::Headless();
  b.InjectMouseDown(0, 5, 5);
  b.InjectMouseUp(0, 5, 5);
  b.InjectMouseDown(0, 6, 6);
  b.InjectQuit();  // the window system's close
  Application().Run();
  EXPECT_EQ(downs, 2);
  ASSERT_EQ(b.ErrorBoxes().size(), 2u);
  EXPECT_EQ(b.ErrorBoxes()[1].Text, "Range check error.");
  EXPECT_EQ(b.ErrorBoxes()[1].Caption, "Dezuve_VoZ");
}

TEST_F(ApplicationTest, FocusDrivesActivationAndTheActiveOnlyTimer) {
  TGameForm* form = nullptr;
  Application().CreateForm(form);
  THeadlessBackend& b = test::Headless();
  form->OnActivate = TNotifyEvent([&](TObject*) { log.push_back("activate"); });
  form->OnDeactivate = TNotifyEvent([&](TObject*) { log.push_back("deactivate"); });
  form->timer->OnTimer = TDXTimerEvent([&](TObject*, int32_t lag) {
    log.push_back("tick " + std::to_string(b.Ticks()) + " lag " + std::to_string(lag));
    if (b.Ticks() == 20) b.InjectFocus(false);
  });
  // Ticks at 20; then focus is lost: no tick while inactive, however long.
  for (int i = 0; i < 3; ++i) Application().HandleMessage();
  EXPECT_FALSE(Application().Active());
  EXPECT_FALSE(b.ApplicationActive());
  b.AdvanceTicks(1000);
  for (int i = 0; i < 3; ++i) Application().ProcessMessages(), Application().Idle();
  b.InjectFocus(true);
  // Back: the next tick is one interval after activation, with a lag of 1.
  for (int i = 0; i < 3; ++i) Application().HandleMessage();
  EXPECT_EQ(log, (std::vector<std::string>{"tick 20 lag 1", "deactivate", "activate",
                                           "tick 1040 lag 1"}));
}

}  // namespace
}  // namespace vd
