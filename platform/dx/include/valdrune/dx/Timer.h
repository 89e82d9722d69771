// Timer: the frame timer. Polled from the application's idle processing, it ticks when
// at least Interval milliseconds of the backend's clock have passed since its previous
// tick (on every idle pass when Interval is 0) and measures the ticks per second.
#pragma once

#include <cstdint>

#include "valdrune/object/Classes.h"
#include "valdrune/window/Forms.h"

namespace vd {

class TDXTimer;
using TDXTimerEvent = TEvent<void(TObject* Sender, int32_t LagCount)>;

// The frame timer component: while Enabled (and, with ActiveOnly, while the program is the
// active one) an idle pass raises OnTimer once Interval ms have passed since the last tick.
class TDXTimer : public TComponent, public IIdleHandler {
 public:
  VD_CLASS(TDXTimer)
  // Enabled, Interval 1000, ActiveOnly; it polls from Application()'s idle passes.
  explicit TDXTimer(TComponent* owner);
  // Stops polling (leaves the application's idle handlers).
  ~TDXTimer() override;

  // Whether the timer ticks.
  bool Enabled() const { return enabled_; }
  // Enabling starts the wait for the first tick afresh and a new frame-rate measurement.
  void SetEnabled(bool v);
  // The period in milliseconds; a new value applies from the next tick.
  uint32_t Interval() const { return interval_; }
  void SetInterval(uint32_t v) { interval_ = v; }
  // With ActiveOnly the timer ticks only while the application is active; it starts
  // afresh on activation.
  bool ActiveOnly() const { return activeOnly_; }
  void SetActiveOnly(bool v);
  // Ticks per second: the ticks counted since the last measurement times 1000 divided by
  // the milliseconds elapsed, rounded (halves to even), recomputed at the first tick at
  // least 1000 ms after the last measurement. 0 until the first measurement.
  int32_t FrameRate() const { return frameRate_; }
  // Ticks raised since the timer was made.
  uint64_t TickCount() const { return tickCount_; }

  // Given the sender and the lag count: the elapsed time divided by Interval, at least 1.
  TDXTimerEvent OnTimer;

  // One poll: ticks when due. An error escaping OnTimer goes on to the caller.
  void Idle() override;
  // Milliseconds until the next tick is due: 0 with Interval 0, never when not running.
  uint32_t IdleDue(uint32_t now) const override;
  // An ActiveOnly timer starts its wait afresh when the application becomes active again
  // (no burst of late ticks).
  void ActiveChanged(bool active) override;

  // Starts the wait for the first tick afresh once the stored settings are read.
  void Loaded() override;

 private:
  bool Running() const;
  void Restart();

  bool enabled_ = true;
  bool activeOnly_ = true;
  uint32_t interval_ = 1000;
  int32_t frameRate_ = 0;
  uint32_t lastTick_ = 0;      // clock at the previous tick (or the start)
  uint32_t measureStart_ = 0;  // clock at the last frame-rate measurement
  uint32_t frameCount_ = 0;    // ticks since the last measurement
  uint64_t tickCount_ = 0;
};

}  // namespace vd
