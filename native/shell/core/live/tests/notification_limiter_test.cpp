/*
 * Checks that notifications are limited per origin: three may come at once, then one for each five
 * seconds that pass, with no more than three saved up. The time of an ask is an argument of admit,
 * so the tests move along a made-up clock without sleeping. The last test covers the limit on how
 * many origins are remembered, where the outcome depends on whether older origins have refilled.
 */
#include "trellis/live/notification_limiter.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace trellis {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

const LiveClock::time_point kFirstAsk{seconds(1000)};

struct Ask {
  // Counted from kFirstAsk, not from the ask before, so the asks of a case are listed in time
  // order.
  int atMs;
  const char* origin;
  bool admitted;
};

// In the second case the burst at 0 spends all three tokens. The ask at 4999 comes one millisecond
// early; the one at 5000 takes the token just earned, so 5001 and 9999 are refused until 10000
// brings another. After 60000 ms twelve intervals have passed, yet the fourth ask is still refused
// because savings stop at three.
TEST(NotificationLimiter, ABurstThenOnePerIntervalPerOrigin) {
  constexpr const char* kA = "https://a.test";
  constexpr const char* kB = "https://b.test";
  const struct {
    const char* name;
    std::vector<Ask> asks;
  } cases[] = {
      {"three at once, the fourth dropped",
       {{0, kA, true}, {0, kA, true}, {0, kA, true}, {0, kA, false}}},
      {"one more only once a whole interval has passed",
       {{0, kA, true},
        {0, kA, true},
        {0, kA, true},
        {4999, kA, false},
        {5000, kA, true},
        {5001, kA, false},
        {9999, kA, false},
        {10000, kA, true}}},
      {"another origin has a burst of its own",
       {{0, kA, true}, {0, kA, true}, {0, kA, true}, {0, kA, false}, {0, kB, true}}},
      {"a long pause gives back the burst and no more",
       {{0, kA, true},
        {0, kA, true},
        {0, kA, true},
        {60000, kA, true},
        {60000, kA, true},
        {60000, kA, true},
        {60000, kA, false}}},
      {"two intervals give two",
       {{0, kA, true},
        {0, kA, true},
        {0, kA, true},
        {10000, kA, true},
        {10000, kA, true},
        {10000, kA, false}}},
      {"dropped asks do not delay the next one",
       {{0, kA, true},
        {0, kA, true},
        {0, kA, true},
        {1000, kA, false},
        {2000, kA, false},
        {5000, kA, true}}},
  };
  for (const auto& c : cases) {
    // A new limiter for each case, since tokens spent on the same origin in one case would change
    // the answers in the next.
    NotificationLimiter limiter;
    for (std::size_t i = 0; i < c.asks.size(); ++i) {
      const Ask& ask = c.asks[i];
      EXPECT_EQ(limiter.admit(ask.origin, kFirstAsk + milliseconds(ask.atMs)), ask.admitted)
          << c.name << ", ask " << i;
    }
  }
}

TEST(NotificationLimiter, FiveHundredAtOnceShowThree) {
  NotificationLimiter limiter;
  int admitted = 0;
  for (int i = 0; i < 500; ++i) admitted += limiter.admit("https://a.test", kFirstAsk) ? 1 : 0;
  EXPECT_EQ(admitted, 3);
}

TEST(NotificationLimiter, RemembersABoundedNumberOfOriginsAndForgetsRefilledOnes) {
  NotificationLimiter limiter;
  const auto origin = [](std::size_t i) { return "https://o" + std::to_string(i) + ".test"; };
  // One ask leaves each origin a single token short of its burst, so one interval is enough to
  // refill them all. At 4999 ms none has refilled; at 5 s every one has.
  for (std::size_t i = 0; i < NotificationLimiter::kMaxOrigins; ++i) {
    EXPECT_TRUE(limiter.admit(origin(i), kFirstAsk)) << i;
  }
  // Every remembered origin still owes a token: a new one is refused rather than the table grown.
  EXPECT_FALSE(limiter.admit("https://new.test", kFirstAsk + milliseconds(4999)));
  // Once they have earned it back they are forgotten, and the new origin gets its burst.
  EXPECT_TRUE(limiter.admit("https://new.test", kFirstAsk + seconds(5)));
  // With the ask above, these make three admitted at the same instant and a fourth refused: the
  // new origin starts with a full burst, not with one token.
  EXPECT_TRUE(limiter.admit("https://new.test", kFirstAsk + seconds(5)));
  EXPECT_TRUE(limiter.admit("https://new.test", kFirstAsk + seconds(5)));
  EXPECT_FALSE(limiter.admit("https://new.test", kFirstAsk + seconds(5)));
}

}  // namespace
}  // namespace trellis
