/*
 * Checks which downloads start without asking and how many may run at once. The first test passes
 * addresses through downloadOrigin() into admit(), as one path, so blob addresses are judged by
 * the origin inside them. The second keeps a single policy through a run of admissions and
 * endings, so its steps depend on their order.
 */
#include "trellis/live/download_policy.hpp"

#include <gtest/gtest.h>

namespace trellis {
namespace {

constexpr std::string_view kService = "https://vireon.example/dashboard";

// Scheme, host and port must all agree after parsing: capitals in the host and an explicit 443 for
// https still match, while port 8443 or a subdomain does not.
TEST(DownloadPolicy, OnlyTheServicesOwnFilesAreSavedWithoutAsking) {
  using Verdict = DownloadPolicy::Verdict;
  const struct {
    std::string_view url;
    Verdict verdict;
  } cases[] = {
      // The service's files, and what its pages make.
      {"https://vireon.example/report.csv", Verdict::Start},
      {"https://VIREON.example:443/export?id=1", Verdict::Start},
      {"blob:https://vireon.example/5f0c6e1a", Verdict::Start},
      // Any other origin, however close.
      {"https://evil.test/update.desktop", Verdict::Foreign},
      {"blob:https://evil.test/5f0c6e1a", Verdict::Foreign},
      {"http://vireon.example/report.csv", Verdict::Foreign},
      {"https://vireon.example:8443/report.csv", Verdict::Foreign},
      {"https://sub.vireon.example/report.csv", Verdict::Foreign},
      {"https://vireon.example.evil.test/report.csv", Verdict::Foreign},
      // Nothing names an origin: an opaque one, inline data.
      {"blob:null/5f0c6e1a", Verdict::Foreign},
      {"data:text/plain,hello", Verdict::Foreign},
      {"", Verdict::Foreign},
  };
  for (const auto& [url, verdict] : cases) {
    SCOPED_TRACE(url);
    // A new policy for each row, so that downloads started by earlier rows do not use up the
    // limit.
    DownloadPolicy policy;
    EXPECT_EQ(policy.admit(downloadOrigin(url), kService), verdict);
  }
}

TEST(DownloadPolicy, AFewDownloadsOfOneOriginRunAtOnce) {
  using Verdict = DownloadPolicy::Verdict;
  DownloadPolicy policy;
  const std::optional<UrlOrigin> service = originOf(kService);
  for (std::size_t i = 0; i < DownloadPolicy::kMaxRunningPerOrigin; ++i) {
    EXPECT_EQ(policy.admit(service, kService), Verdict::Start);
  }
  EXPECT_EQ(policy.admit(service, kService), Verdict::TooMany);
  EXPECT_EQ(policy.admit(service, kService), Verdict::TooMany);
  // A refused one never counted; each that ends makes room for one more.
  policy.finished(*service);
  EXPECT_EQ(policy.admit(service, kService), Verdict::Start);
  EXPECT_EQ(policy.admit(service, kService), Verdict::TooMany);
  // The origin is at its limit here, so this ends every running download and counting starts over.
  for (std::size_t i = 0; i < DownloadPolicy::kMaxRunningPerOrigin; ++i) policy.finished(*service);
  EXPECT_EQ(policy.admit(service, kService), Verdict::Start);
}

}  // namespace
}  // namespace trellis
