/*
 * Pins down how Expected chains: and_then runs a step that may itself fail, transform wraps a
 * plain result, and both hand an existing error on without calling their function. Table rows
 * drive the small steps `parsed` and `halved`, with an empty expectedError standing for success.
 * The later tests cover move-only values and Expected<void>, where the chain must neither copy nor
 * need a value.
 */
#include "trellis/expected.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

namespace trellis {
namespace {

// First step of the chains: a missing input becomes an error, so a table row alone decides whether
// the chain fails here or later.
Expected<int> parsed(std::optional<int> value) {
  if (!value) return Error{"not a number"};
  return *value;
}

// Second step, with an error of its own: 8 gives 4, while 7 gives "odd", which tells a failure
// here from one in `parsed`.
Expected<int> halved(int value) {
  if (value % 2 != 0) return Error{"odd"};
  return value / 2;
}

// What a chain of one or two steps answers: the value, or the first step's error.
struct ChainCase {
  std::optional<int> input;   // nullopt: the first step fails
  std::string expectedError;  // empty: success
  int expectedValue;
};

TEST(Expected, AndThenRunsTheNextStepOnlyOnAValueAndPassesTheFirstErrorOn) {
  const ChainCase cases[] = {
      {8, "", 4},
      {7, "odd", 0},
      {std::nullopt, "not a number", 0},
  };
  for (const ChainCase& c : cases) {
    SCOPED_TRACE(c.expectedError);
    // Input 7 gets through `parsed` and fails in `halved`. With nullopt the message must still be
    // the one from `parsed`.
    const Expected<int> result = parsed(c.input).and_then(halved);
    if (c.expectedError.empty()) {
      // ASSERT leaves the test at once, so value() is not read from a failed result. The remaining
      // rows are then skipped too.
      ASSERT_TRUE(result);
      EXPECT_EQ(result.value(), c.expectedValue);
    } else {
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error().message, c.expectedError);
    }
  }
}

TEST(Expected, TransformMapsTheValueToAnotherTypeAndKeepsTheError) {
  const ChainCase cases[] = {
      {21, "", 42},
      {std::nullopt, "not a number", 0},
  };
  for (const ChainCase& c : cases) {
    SCOPED_TRACE(c.expectedError);
    // The lambda returns a bare string, not an Expected; transform does the wrapping. For 21 it
    // yields "42".
    const Expected<std::string> result =
        parsed(c.input).transform([](int value) { return std::to_string(value * 2); });
    if (c.expectedError.empty()) {
      ASSERT_TRUE(result);
      EXPECT_EQ(result.value(), std::to_string(c.expectedValue));
    } else {
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error().message, c.expectedError);
    }
  }
}

TEST(Expected, FunctionsAreNotCalledOnAnError) {
  // One counter is shared by the lambdas of both chains below, so a single check for zero at the
  // end covers them all.
  int calls = 0;
  const Expected<int> failed = Error{"first"};
  EXPECT_EQ(failed
                .and_then([&](int value) -> Expected<int> {
                  ++calls;
                  return value;
                })
                .transform([&](int value) {
                  ++calls;
                  return value;
                })
                .error()
                .message,
            "first");
  const Expected<void> failedVoid = Error{"void first"};
  EXPECT_EQ(failedVoid.transform([&] { ++calls; }).error().message, "void first");
  EXPECT_EQ(failedVoid
                .and_then([&]() -> Expected<int> {
                  ++calls;
                  return 1;
                })
                .error()
                .message,
            "void first");
  EXPECT_EQ(calls, 0);
}

TEST(Expected, MoveOnlyValuesMoveThroughAChainOnAnRvalue) {
  // unique_ptr cannot be copied, so this compiles only if the value is moved all the way from
  // `owned` into the step and out again. The step adds one to the pointed-to 5, hence 6.
  Expected<std::unique_ptr<int>> owned = std::make_unique<int>(5);
  const Expected<std::unique_ptr<int>> moved =
      std::move(owned).and_then([](std::unique_ptr<int> value) -> Expected<std::unique_ptr<int>> {
        *value += 1;
        return value;
      });
  ASSERT_TRUE(moved);
  EXPECT_EQ(*moved.value(), 6);

  // The Expected is a temporary here, already an rvalue, so transform can move the pointer into
  // the by-value parameter without std::move.
  const Expected<int> read = Expected<std::unique_ptr<int>>(std::make_unique<int>(9))
                                 .transform([](std::unique_ptr<int> value) { return *value; });
  EXPECT_EQ(read.value(), 9);

  // On an lvalue the function sees the held value itself, so nothing is moved out of it.
  Expected<std::unique_ptr<int>> kept = std::make_unique<int>(1);
  const Expected<int> peeked = kept.transform([](std::unique_ptr<int>& value) { return *value; });
  EXPECT_EQ(peeked.value(), 1);
  ASSERT_NE(kept.value(), nullptr);
}

TEST(Expected, VoidResultsChainLikeValues) {
  struct VoidCase {
    Expected<void> start;
    std::string expectedError;  // empty: success
  };
  // `{}` builds a successful Expected<void>, which has no value to give.
  const VoidCase cases[] = {{{}, ""}, {Error{"refused"}, "refused"}};
  for (const VoidCase& c : cases) {
    SCOPED_TRACE(c.expectedError);
    int ran = 0;
    // Runs before the transform below, so on success it returns 1 and the transform then brings
    // `ran` to 2. On an error neither runs and `ran` stays 0.
    const Expected<int> counted = c.start.and_then([&]() -> Expected<int> { return ++ran; });
    const Expected<void> done = c.start.transform([&] { ++ran; });
    EXPECT_EQ(static_cast<bool>(counted), c.expectedError.empty());
    EXPECT_EQ(static_cast<bool>(done), c.expectedError.empty());
    if (c.expectedError.empty()) {
      EXPECT_EQ(counted.value(), 1);
      EXPECT_EQ(ran, 2);
    } else {
      EXPECT_EQ(counted.error().message, c.expectedError);
      EXPECT_EQ(done.error().message, c.expectedError);
      EXPECT_EQ(ran, 0);
    }
  }
  // A value step that ends in a step without a value.
  const Expected<void> checked = parsed(3).and_then([](int value) -> Expected<void> {
    if (value > 2) return Error{"too big"};
    return {};
  });
  EXPECT_EQ(checked.error().message, "too big");
  // A function that returns nothing turns Expected<int> into Expected<void>, which still tests
  // true on success.
  EXPECT_TRUE(parsed(4).transform([](int) {}));
}

}  // namespace
}  // namespace trellis
