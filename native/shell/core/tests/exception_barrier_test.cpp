/*
 * Runs runCaught over a table of bodies and compares its return value and the text handed to the
 * failure callback.
 */
#include "trellis/exception_barrier.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

namespace trellis {
namespace {

TEST(ExceptionBarrier, StopsWhatTheBodyThrowsAndSaysWhat) {
  const struct {
    const char* name;
    std::function<void()> body;
    bool returned;
    std::optional<std::string> failure;
  } cases[] = {
      {"returns", [] {}, true, std::nullopt},
      {"std::exception", [] { throw std::runtime_error("disk full"); }, false, "disk full"},
      {"anything else", [] { throw 42; }, false, "unknown exception in a test handler"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<std::string> failure;
    // `failure` starts empty, so the row that returns also proves the callback was not called. An
    // int has no what(), so `throw 42` must yield the fallback text passed last.
    const bool returned = runCaught(
        c.body, [&](const std::string& text) { failure = text; },
        "unknown exception in a test handler");
    EXPECT_EQ(returned, c.returned);
    EXPECT_EQ(failure, c.failure);
  }
}

}  // namespace
}  // namespace trellis
