#include "valdrune/dx/Timer.h"

#include <limits>

#include "valdrune/backend/Backend.h"

namespace vd {

const TClassInfo& TDXTimer::StaticClass() {
  static const TClassInfo info =
      TClassBuilder<TDXTimer>("TDXTimer", &TComponent::StaticClass())
          .Creatable()
          .Bool("ActiveOnly", &TDXTimer::ActiveOnly, &TDXTimer::SetActiveOnly)
          .Default(1)
          .Bool("Enabled", &TDXTimer::Enabled, &TDXTimer::SetEnabled)
          .Default(1)
          .Int("Interval", &TDXTimer::Interval, &TDXTimer::SetInterval)
          .Default(1000)
          .Event("OnTimer", &TDXTimer::OnTimer)
          .Build();
  return info;
}

TDXTimer::TDXTimer(TComponent* owner) : TComponent(owner) {
  Restart();
  Application().AddIdleHandler(this);
}

TDXTimer::~TDXTimer() {
  Application().RemoveIdleHandler(this);
}

void TDXTimer::SetEnabled(bool v) {
  if (v == enabled_) return;
  enabled_ = v;
  if (v) Restart();
}

void TDXTimer::SetActiveOnly(bool v) {
  if (v == activeOnly_) return;
  const bool was = Running();
  activeOnly_ = v;
  // Restarts only when the change sets a stopped timer going; one already running keeps its phase.
  if (!was && Running()) Restart();
}

bool TDXTimer::Running() const {
  return enabled_ && (!activeOnly_ || Application().Active());
}

void TDXTimer::Restart() {
  const uint32_t now = Backend().Ticks();
  lastTick_ = now;
  measureStart_ = now;
  frameCount_ = 0;
}

void TDXTimer::ActiveChanged(bool active) {
  // A timer stopped by deactivation starts afresh: no burst of late ticks on return.
  if (active && enabled_ && activeOnly_) Restart();
}

void TDXTimer::Loaded() {
  TComponent::Loaded();
  if (enabled_) Restart();
}

void TDXTimer::Idle() {
  if (!Running()) return;
  const uint32_t now = Backend().Ticks();
  const uint32_t elapsed = now - lastTick_;  // the clock may wrap; the difference does not
  if (elapsed < interval_) return;
  uint32_t lag = interval_ == 0 ? 1 : elapsed / interval_;
  if (lag < 1) lag = 1;
  if (lag > static_cast<uint32_t>(std::numeric_limits<int32_t>::max()))
    lag = static_cast<uint32_t>(std::numeric_limits<int32_t>::max());
  lastTick_ = now;
  ++frameCount_;
  ++tickCount_;
  const uint32_t since = now - measureStart_;
  if (since >= 1000) {
    frameRate_ = static_cast<int32_t>(Round(static_cast<double>(frameCount_) * 1000.0 / since));
    frameCount_ = 0;
    measureStart_ = now;
  }
  OnTimer(this, static_cast<int32_t>(lag));
}

uint32_t TDXTimer::IdleDue(uint32_t now) const {
  if (!Running()) return kWaitForever;
  if (interval_ == 0) return 0;
  const uint32_t elapsed = now - lastTick_;
  // At an interval of 40 with 15 ms gone, 25 ms remain.
  return elapsed >= interval_ ? 0 : interval_ - elapsed;
}

}  // namespace vd
