#include "trellis/live/download_policy.hpp"

#include <gtest/gtest.h>

namespace trellis {
namespace {

constexpr std::string_view kService = "https://vireon.example/dashboard";

TEST(DownloadPolicy, OnlyTheServicesOwnOriginStartsDownloadsWithoutAsking) {
  using Verdict = DownloadPolicy::Verdict;
  const struct {
    std::string_view referrer;
    std::string_view url;
    Verdict verdict;
  } cases[] = {
      // The service's pages, top frame or same-origin frame, whatever they download.
      {"https://vireon.example/dashboard", "https://vireon.example/report.csv", Verdict::Start},
      {"https://VIREON.example:443/frame.html", "https://cdn.example/file.zip", Verdict::Start},
      {"", "blob:https://vireon.example/5f0c6e1a", Verdict::Start},
      // Any other origin, however close, and whatever it downloads.
      {"https://evil.test/ad.html", "https://vireon.example/report.csv", Verdict::Foreign},
      {"", "blob:https://evil.test/5f0c6e1a", Verdict::Foreign},
      {"http://vireon.example/dashboard", "https://vireon.example/a", Verdict::Foreign},
      {"https://vireon.example:8443/", "https://vireon.example/a", Verdict::Foreign},
      {"https://sub.vireon.example/", "https://vireon.example/a", Verdict::Foreign},
      {"https://evil.test/", "blob:https://vireon.example/5f0c6e1a", Verdict::Foreign},
      // Nothing says who started it: a frame that sends no referrer, an opaque origin.
      {"", "https://vireon.example/report.csv", Verdict::Foreign},
      {"", "blob:null/5f0c6e1a", Verdict::Foreign},
      {"", "data:text/plain,hello", Verdict::Foreign},
      {"about:blank", "https://vireon.example/a", Verdict::Foreign},
  };
  for (const auto& [referrer, url, verdict] : cases) {
    SCOPED_TRACE(std::string(referrer) + " " + std::string(url));
    DownloadPolicy policy;
    EXPECT_EQ(policy.admit(downloadInitiator(referrer, url), kService), verdict);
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
  for (std::size_t i = 0; i < DownloadPolicy::kMaxRunningPerOrigin; ++i) policy.finished(*service);
  EXPECT_EQ(policy.admit(service, kService), Verdict::Start);
}

}  // namespace
}  // namespace trellis
