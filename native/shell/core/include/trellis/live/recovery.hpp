// When to try a failed page again. Pure state machines: the caller passes the time, so tests
// drive them with a made-up clock and backends with their own timers.
#pragma once

#include <chrono>
#include <optional>

namespace trellis {

using LiveClock = std::chrono::steady_clock;

// Reconnection after a failed load: the first retry after `first`, each later one after twice
// the previous delay, never more than `cap` apart.
class ReconnectSchedule {
 public:
  struct Delays {
    std::chrono::milliseconds first{2000};
    std::chrono::milliseconds cap{30000};
  };

  ReconnectSchedule() : ReconnectSchedule(Delays{}) {}
  explicit ReconnectSchedule(Delays delays) : delays_(delays) {}

  // A load failed at `now`: when the next attempt is due.
  LiveClock::time_point failed(LiveClock::time_point now);
  // The system reports the network back at `now`: an attempt is due at once, and the waits
  // start again from the first delay should it fail.
  LiveClock::time_point networkBack(LiveClock::time_point now);
  // The page loaded: nothing is due and the next failure starts from the first delay again.
  void succeeded();

  // When the next attempt is due, if one is.
  std::optional<LiveClock::time_point> due() const { return due_; }
  // The attempt that was due has been made.
  void attempted() { due_.reset(); }

 private:
  Delays delays_;
  std::chrono::milliseconds next_{0};  // zero: no failure since the last success
  std::optional<LiveClock::time_point> due_;
};

// What a dead web process leads to.
enum class CrashAction {
  Reload,           // the first crash in a while: load the page again
  ShowFailurePage,  // it crashed again soon after: stop and let the user retry
};

// The first crash reloads; another within `window` of the previous one shows the failure page
// rather than crashing in a loop.
class CrashRecovery {
 public:
  CrashRecovery() : CrashRecovery(std::chrono::seconds(60)) {}
  explicit CrashRecovery(std::chrono::milliseconds window) : window_(window) {}

  CrashAction crashed(LiveClock::time_point now);

 private:
  std::chrono::milliseconds window_;
  std::optional<LiveClock::time_point> lastCrash_;
};

}  // namespace trellis
