/*
 * Limits notifications per origin with token buckets that start full and refill with time, and
 * bounds how many origins are remembered.
 */
#include "trellis/live/notification_limiter.hpp"

#include <iterator>

namespace trellis {

void NotificationLimiter::refill(Bucket& bucket, LiveClock::time_point now) const {
  const auto earned = (now - bucket.since) / rate_.interval;
  if (earned <= 0) return;
  if (earned >= rate_.burst - bucket.tokens) {
    bucket.tokens = rate_.burst;
    bucket.since = now;
  } else {
    bucket.tokens += static_cast<int>(earned);
    // Moves by whole intervals, so the remainder still counts: with a 10 s interval, 25 s earn two
    // tokens and leave 5 s.
    bucket.since += earned * rate_.interval;
  }
}

void NotificationLimiter::forgetRefilled(LiveClock::time_point now) {
  for (auto it = buckets_.begin(); it != buckets_.end();) {
    // A full bucket equals a new one, so forgetting it changes nothing.
    refill(it->second, now);
    it = it->second.tokens == rate_.burst ? buckets_.erase(it) : std::next(it);
  }
}

bool NotificationLimiter::admit(std::string_view origin, LiveClock::time_point now) {
  auto found = buckets_.find(origin);
  if (found == buckets_.end()) {
    if (buckets_.size() >= kMaxOrigins) forgetRefilled(now);
    if (buckets_.size() >= kMaxOrigins || rate_.burst <= 0) return false;
    found = buckets_.emplace(std::string(origin), Bucket{rate_.burst, now}).first;
  }
  Bucket& bucket = found->second;
  refill(bucket, now);
  if (bucket.tokens == 0) return false;
  // Refilling is timed from the first token taken.
  if (bucket.tokens == rate_.burst) bucket.since = now;
  --bucket.tokens;
  return true;
}

}  // namespace trellis
