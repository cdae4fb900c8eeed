/*
 * Computes when to retry a failed load, with doubling waits up to a cap, and whether a crash earns
 * a reload.
 */
#include "trellis/live/recovery.hpp"

#include <algorithm>

namespace trellis {

LiveClock::time_point ReconnectSchedule::failed(LiveClock::time_point now) {
  next_ = next_.count() == 0 ? delays_.first : std::min(next_ * 2, delays_.cap);
  due_ = now + next_;
  return *due_;
}

LiveClock::time_point ReconnectSchedule::networkBack(LiveClock::time_point now) {
  next_ = std::chrono::milliseconds(0);
  due_ = now;
  return now;
}

void ReconnectSchedule::succeeded() {
  next_ = std::chrono::milliseconds(0);
  due_.reset();
}

CrashAction CrashRecovery::crashed(LiveClock::time_point now) {
  // The window runs from the latest crash; one exactly window_ later counts as a first crash.
  const bool again = lastCrash_ && now - *lastCrash_ < window_;
  lastCrash_ = now;
  return again ? CrashAction::ShowFailurePage : CrashAction::Reload;
}

}  // namespace trellis
