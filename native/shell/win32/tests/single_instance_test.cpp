#include "trellis/win32/single_instance.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace trellis::win32 {
namespace {

// Names of this test process only, so parallel test programs never share one.
std::string uniqueId(std::string_view name) {
  return "io.vireon.test-" + std::string(name) + "-" + std::to_string(GetCurrentProcessId());
}

TEST(SingleInstance, TheFirstClaimRunsAndLaterOnesHandOverUntilItEnds) {
  const std::string id = uniqueId("claims");
  std::optional<Expected<SingleInstance>> first(SingleInstance::claim(id));
  ASSERT_TRUE(*first) << (*first).error().message;
  EXPECT_FALSE((*first)->handedOver());

  for (int launch = 0; launch < 2; ++launch) {
    Expected<SingleInstance> later = SingleInstance::claim(id);
    ASSERT_TRUE(later) << later.error().message;
    EXPECT_TRUE(later->handedOver()) << "launch " << launch;
  }

  // Once the first instance has ended, the next launch is the first again.
  first.reset();
  Expected<SingleInstance> next = SingleInstance::claim(id);
  ASSERT_TRUE(next) << next.error().message;
  EXPECT_FALSE(next->handedOver());
}

TEST(SingleInstance, EachIdentifierHasItsOwnInstance) {
  Expected<SingleInstance> one = SingleInstance::claim(uniqueId("one"));
  Expected<SingleInstance> other = SingleInstance::claim(uniqueId("other"));
  ASSERT_TRUE(one && other);
  EXPECT_FALSE(one->handedOver());
  EXPECT_FALSE(other->handedOver());
}

TEST(SingleInstance, AnIdentifierTheSystemCannotNameIsAnError) {
  // A backslash would name a namespace other than the session's.
  Expected<SingleInstance> claimed = SingleInstance::claim("io.vireon\\app");
  ASSERT_FALSE(claimed);
  EXPECT_NE(claimed.error().message.find("Local\\io.vireon\\app"), std::string::npos)
      << claimed.error().message;
}

}  // namespace
}  // namespace trellis::win32
