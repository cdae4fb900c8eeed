/*
 * Runs failurePageFor over a table of failure reasons and addresses and compares each answer with
 * the expected page kind. The answer depends on both inputs: the reason picks the kind of page or
 * none, and an address in the list of local origins gets none even for a reason that gives the
 * service address a page.
 */
#include "trellis/live/load_failure.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace trellis {
namespace {

TEST(LoadFailure, EachReasonGetsItsPageOrNone) {
  const std::vector<UrlOrigin> local{{"trellis", "localhost", ""}};
  const std::string_view dashboard = "https://service.example/dashboard";
  const struct {
    LoadFailureReason reason;
    std::string_view url;
    std::optional<FailureKind> expected;
  } cases[] = {
      {LoadFailureReason::NoNetwork, dashboard, FailureKind::Offline},
      {LoadFailureReason::NameNotResolved, dashboard, FailureKind::Unreachable},
      {LoadFailureReason::ConnectionRefused, dashboard, FailureKind::Unreachable},
      {LoadFailureReason::ConnectionReset, dashboard, FailureKind::Unreachable},
      {LoadFailureReason::TimedOut, dashboard, FailureKind::Unreachable},
      {LoadFailureReason::Other, dashboard, FailureKind::Unreachable},
      {LoadFailureReason::CertificateRejected, dashboard, FailureKind::NotSecure},
      // A port the engine will not use fails the load like any unreachable server.
      {LoadFailureReason::PortBlocked, "http://evil.test:1/", FailureKind::Unreachable},
      {LoadFailureReason::Cancelled, dashboard, std::nullopt},
      {LoadFailureReason::BecameDownload, dashboard, std::nullopt},
      // The local origin's answers are its serving table's, whatever happens.
      {LoadFailureReason::Other, "trellis://localhost/missing.html", std::nullopt},
      {LoadFailureReason::ConnectionRefused, "TRELLIS://LOCALHOST/", std::nullopt},
      {LoadFailureReason::ConnectionRefused, "trellis://localhost.evil/", FailureKind::Unreachable},
  };
  for (const auto& [reason, url, expected] : cases) {
    // Most rows share the dashboard address, so the reason's number is needed to tell which row
    // failed.
    SCOPED_TRACE(std::string(url) + " " + std::to_string(static_cast<int>(reason)));
    EXPECT_EQ(failurePageFor(reason, url, local), expected);
  }
}

}  // namespace
}  // namespace trellis
