// How many desktop notifications each page origin may show: a small burst at once, then one per
// interval; what comes faster is dropped, never queued. Pure: the caller passes the time.
#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <string>
#include <string_view>

#include "trellis/live/recovery.hpp"

namespace trellis {

class NotificationLimiter {
 public:
  struct Rate {
    int burst = 3;
    std::chrono::milliseconds interval{5000};
  };
  // Origins remembered at once; a new origin beyond them is refused until one has earned its
  // whole burst back (and is forgotten), so the table stays small whatever pages do.
  static constexpr std::size_t kMaxOrigins = 64;

  NotificationLimiter() : NotificationLimiter(Rate{}) {}
  explicit NotificationLimiter(Rate rate) : rate_(rate) {}

  // Whether `origin` may show one more notification at `now`; counts it when it may.
  bool admit(std::string_view origin, LiveClock::time_point now);

 private:
  struct Bucket {
    int tokens;
    LiveClock::time_point since;  // when the next token began to accrue
  };
  void refill(Bucket& bucket, LiveClock::time_point now) const;
  void forgetRefilled(LiveClock::time_point now);

  Rate rate_;
  std::map<std::string, Bucket, std::less<>> buckets_;
};

}  // namespace trellis
