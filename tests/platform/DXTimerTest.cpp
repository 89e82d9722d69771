#include "valdrune/dx/Timer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "valdrune/backend/HeadlessBackend.h"
#include "valdrune/test/Headless.h"
#include "valdrune/window/Forms.h"

namespace vd {
namespace {

class DXTimerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::InstallHeadless();
    Application().Reset();
    clock = &test::Headless();
  }
  void TearDown() override { Application().Reset(); }

  // A timer that records the clock and the lag count of every tick.
  std::unique_ptr<TDXTimer> MakeTimer(uint32_t interval) {
    auto t = std::make_unique<TDXTimer>(nullptr);
    t->SetInterval(interval);
    t->OnTimer = TDXTimerEvent([this](TObject*, int32_t lag) {
      ticks.push_back(clock->Ticks());
      lags.push_back(lag);
    });
    return t;
  }

  THeadlessBackend* clock = nullptr;
  std::vector<uint32_t> ticks;
  std::vector<int32_t> lags;
};

TEST_F(DXTimerTest, TicksWhenTheIntervalHasPassedSinceThePreviousTick) {
  clock->SetTicks(1000);
  auto t = MakeTimer(20);
  // The clock advances by these steps, one poll after each.
  for (uint32_t step : {5u, 10u, 4u, 1u, 19u, 1u, 30u, 65u, 1u, 19u}) {
    clock->AdvanceTicks(step);
    t->Idle();
  }
  // 1020: the first tick (20 after the start); 1040; 1070 (30 late, lag 1); 1135 (65
  // elapsed, lag 3); 1155.
  EXPECT_EQ(ticks, (std::vector<uint32_t>{1020, 1040, 1070, 1135, 1155}));
  EXPECT_EQ(lags, (std::vector<int32_t>{1, 1, 1, 3, 1}));
  EXPECT_EQ(t->TickCount(), 5u);  // ticks, not the intervals a late tick stands for
}

TEST_F(DXTimerTest, IntervalZeroTicksOnEveryIdlePass) {
  auto t = MakeTimer(0);
  for (int i = 0; i < 3; ++i) t->Idle();  // the clock does not move
  EXPECT_EQ(ticks.size(), 3u);
  EXPECT_EQ(lags, (std::vector<int32_t>{1, 1, 1}));
  EXPECT_EQ(t->IdleDue(clock->Ticks()), 0u);
}

TEST_F(DXTimerTest, FrameRateOverAScriptedClock) {
  struct Case {
    uint32_t interval, step, until;
    int32_t rate;  // FrameRate once the clock has reached `until`
  };
  const Case cases[] = {
      {20, 20, 999, 0},     // no measurement before a full second
      {20, 20, 1000, 50},   // 50 ticks in 1000 ms
      {20, 30, 1020, 33},   // 34 ticks in 1020 ms = 33.3
      {400, 400, 1200, 2},  // 3 ticks in 1200 ms = 2.5: halves go to the even neighbour
      {500, 500, 1500, 2},  // 3 ticks in 1500 ms = 2.0
      {20, 20, 2000, 50},   // measured again after the next second
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.interval << " ms ticks every " << c.step << " ms until " << c.until);
    clock->SetTicks(0);
    auto t = MakeTimer(c.interval);
    for (uint32_t now = c.step; now <= c.until; now += c.step) {
      clock->SetTicks(now);
      t->Idle();
    }
    EXPECT_EQ(t->FrameRate(), c.rate);
  }
}

TEST_F(DXTimerTest, DisabledOrInactiveTimersDoNotTickAndStartAfresh) {
  auto t = MakeTimer(20);
  t->SetEnabled(false);
  clock->AdvanceTicks(100);
  t->Idle();
  EXPECT_TRUE(ticks.empty());
  EXPECT_EQ(t->IdleDue(clock->Ticks()), kWaitForever);

  t->SetEnabled(true);  // the wait for the first tick starts now, not at the last tick
  t->Idle();
  EXPECT_TRUE(ticks.empty());
  EXPECT_EQ(t->IdleDue(clock->Ticks()), 20u);
  clock->AdvanceTicks(20);
  t->Idle();
  EXPECT_EQ(ticks, (std::vector<uint32_t>{120}));

  // ActiveOnly: deactivation stops the ticks; reactivation resumes without a late burst.
  Application().SetActive(false);
  clock->AdvanceTicks(500);
  t->Idle();
  EXPECT_EQ(ticks.size(), 1u);
  EXPECT_EQ(t->IdleDue(clock->Ticks()), kWaitForever);
  Application().SetActive(true);
  t->Idle();
  EXPECT_EQ(ticks.size(), 1u);
  clock->AdvanceTicks(20);
  t->Idle();
  EXPECT_EQ(ticks, (std::vector<uint32_t>{120, 640}));
  EXPECT_EQ(lags.back(), 1);

  // Without ActiveOnly the timer runs while inactive.
  t->SetActiveOnly(false);
  Application().SetActive(false);
  clock->AdvanceTicks(20);
  t->Idle();
  EXPECT_EQ(ticks.size(), 3u);
  EXPECT_EQ(t->TickCount(), 3u);  // kept across disabling and deactivation
}

TEST_F(DXTimerTest, TheLoopWaitsExactlyUntilTheNextTickIsDue) {
  // Through the application's loop: with nothing to handle it waits for the due time
  // (the headless clock then moves to it), never past it.
  auto t = MakeTimer(20);
  clock->AdvanceTicks(7);
  for (int i = 0; i < 4; ++i) Application().HandleMessage();
  EXPECT_EQ(ticks, (std::vector<uint32_t>{20, 40, 60}));
  EXPECT_EQ(clock->Ticks(), 80u);  // the last pass waited for the next due time

  // A new interval applies from the next tick.
  t->SetInterval(5);
  for (int i = 0; i < 3; ++i) Application().HandleMessage();
  EXPECT_EQ(ticks, (std::vector<uint32_t>{20, 40, 60, 80, 85, 90}));
}

TEST_F(DXTimerTest, AnErrorInTheHandlerGoesToTheErrorBoxAndTheTimerGoesOn) {
  Application().Title = "Dezuve_VoZ";
  auto t = std::make_unique<TDXTimer>(nullptr);
  t->SetInterval(10);
  int calls = 0;
  t->OnTimer = TDXTimerEvent([&](TObject*, int32_t) {
    ++calls;
    throw EIntOverflow("Integer overflow");
  });
  for (int i = 0; i < 3; ++i) Application().HandleMessage();
  EXPECT_EQ(calls, 2);
  const auto& boxes = test::Headless().ErrorBoxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].Caption, "Dezuve_VoZ");
  EXPECT_EQ(boxes[0].Text, "Integer overflow.");
}

TEST_F(DXTimerTest, AnErrorInTheHandlerReachesTheApplicationsErrorHandling) {
  auto t = std::make_unique<TDXTimer>(nullptr);
  t->SetInterval(10);
  t->OnTimer = TDXTimerEvent([](TObject*, int32_t) { throw ERangeError("Range check error"); });
  std::vector<std::string> handled;
  Application().OnException =
      TEvent<void(TObject*, const std::exception&)>([&](TObject* sender, const std::exception& e) {
        EXPECT_EQ(sender, &Application());
        EXPECT_NE(dynamic_cast<const ERangeError*>(&e), nullptr);
        handled.push_back(static_cast<const Exception&>(e).Message);
      });
  for (int i = 0; i < 3; ++i) Application().HandleMessage();
  EXPECT_EQ(handled, (std::vector<std::string>{"Range check error", "Range check error"}));
  EXPECT_TRUE(test::Headless().ErrorBoxes().empty());  // the handler took them

  // An error escaping the handler goes to the box; Reset drops the handler.
  Application().OnException = TEvent<void(TObject*, const std::exception&)>(
      [](TObject*, const std::exception&) { throw EConvertError("handler failed"); });
  for (int i = 0; i < 2; ++i) Application().HandleMessage();
  ASSERT_EQ(test::Headless().ErrorBoxes().size(), 2u);  // two more ticks
  for (const auto& box : test::Headless().ErrorBoxes()) EXPECT_EQ(box.Text, "handler failed.");
  Application().Reset();
  EXPECT_FALSE(Application().OnException);
}

}  // namespace
}  // namespace vd
