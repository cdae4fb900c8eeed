/*
 * Checks two policies for getting a page back: how long to wait between reconnect attempts, and
 * whether a crash leads to a reload or to the failure page. Both are given the time by the caller,
 * so the tests step through minutes without waiting. A ReconnectSchedule goes round in a cycle:
 * failed sets a due time, attempted clears it, and the next failure sets a longer one until a
 * success or a returning network starts the waits again.
 */
#include "trellis/live/recovery.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace trellis {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

const LiveClock::time_point kFirstFailure{seconds(1000)};

// Plays the given number of failed attempts and returns the wait after each. It moves the caller's
// `now` to each due time, so a later call carries on from there with the same schedule.
std::vector<milliseconds> waitsAfterFailures(ReconnectSchedule& schedule, int failures,
                                             LiveClock::time_point& now) {
  std::vector<milliseconds> waits;
  for (int i = 0; i < failures; ++i) {
    const LiveClock::time_point due = schedule.failed(now);
    waits.push_back(std::chrono::duration_cast<milliseconds>(due - now));
    EXPECT_EQ(schedule.due(), due);
    now = due;
    // The attempt has to be reported before the next failure; it clears the due time but keeps the
    // length of the wait, or the waits would not grow.
    schedule.attempted();
    EXPECT_FALSE(schedule.due());
  }
  return waits;
}

// The fifth wait would double from 16 to 32 seconds and is cut to 30, where it stays.
TEST(ReconnectSchedule, StartsAtTwoSecondsDoublesAndStaysAtThirty) {
  ReconnectSchedule schedule;
  LiveClock::time_point now = kFirstFailure;
  EXPECT_FALSE(schedule.due());
  EXPECT_EQ(waitsAfterFailures(schedule, 8, now),
            (std::vector<milliseconds>{seconds(2), seconds(4), seconds(8), seconds(16), seconds(30),
                                       seconds(30), seconds(30), seconds(30)}));
}

TEST(ReconnectSchedule, SuccessAndTheNetworkComingBackStartTheWaitsAgain) {
  // First wait and longest wait: 100 doubles to 200, and the next doubling, 400, is cut to 250.
  ReconnectSchedule schedule({milliseconds(100), milliseconds(250)});
  LiveClock::time_point now = kFirstFailure;
  EXPECT_EQ(waitsAfterFailures(schedule, 3, now),
            (std::vector<milliseconds>{milliseconds(100), milliseconds(200), milliseconds(250)}));

  // This failure would wait the full 250 ms, but the network returning 5 ms later brings the
  // attempt forward to that very moment.
  schedule.failed(now);
  EXPECT_EQ(schedule.networkBack(now + milliseconds(5)), now + milliseconds(5));
  EXPECT_EQ(schedule.due(), now + milliseconds(5));
  schedule.attempted();
  EXPECT_EQ(waitsAfterFailures(schedule, 2, now),
            (std::vector<milliseconds>{milliseconds(100), milliseconds(200)}));

  // A success with an attempt still pending cancels it as well as resetting the waits, so the next
  // failure waits 100 ms again.
  schedule.failed(now);
  schedule.succeeded();
  EXPECT_FALSE(schedule.due());
  EXPECT_EQ(waitsAfterFailures(schedule, 1, now), (std::vector<milliseconds>{milliseconds(100)}));
}

// The limit itself counts as outside the minute: a second crash at 59 seconds shows the page, one
// at 60 reloads. Showing the page does not clear the record, so a crash ten seconds after it shows
// the page again.
TEST(CrashRecovery, ReloadsOnceAndShowsThePageForASecondCrashWithinTheMinute) {
  const struct {
    const char* name;
    std::vector<seconds> crashes;  // since kFirstFailure
    std::vector<CrashAction> expected;
  } cases[] = {
      {"one crash", {seconds(0)}, {CrashAction::Reload}},
      {"second soon after",
       {seconds(0), seconds(59)},
       {CrashAction::Reload, CrashAction::ShowFailurePage}},
      {"second after a minute",
       {seconds(0), seconds(60)},
       {CrashAction::Reload, CrashAction::Reload}},
      {"a third right after the page",
       {seconds(0), seconds(10), seconds(20)},
       {CrashAction::Reload, CrashAction::ShowFailurePage, CrashAction::ShowFailurePage}},
      {"quiet again later",
       {seconds(0), seconds(10), seconds(200)},
       {CrashAction::Reload, CrashAction::ShowFailurePage, CrashAction::Reload}},
  };
  for (const auto& [name, crashes, expected] : cases) {
    SCOPED_TRACE(name);
    // It remembers earlier crashes, so each row needs its own.
    CrashRecovery recovery;
    std::vector<CrashAction> actions;
    for (const seconds at : crashes) actions.push_back(recovery.crashed(kFirstFailure + at));
    EXPECT_EQ(actions, expected);
  }
}

}  // namespace
}  // namespace trellis
