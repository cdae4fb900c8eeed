/*
 * Decides whether a download may start by comparing its origin with the service's and counting
 * what runs per origin; each Start must be paired with one later finished(), which frees the
 * place.
 */
#include "trellis/live/download_policy.hpp"

namespace trellis {
namespace {

std::string key(const UrlOrigin& origin) {
  return origin.scheme + "://" + origin.host + ":" + origin.port;
}

}  // namespace

std::optional<UrlOrigin> downloadOrigin(std::string_view url) {
  constexpr std::string_view kBlob = "blob:";
  // A bare "blob:" has nothing after the prefix and is parsed whole.
  if (url.size() > kBlob.size() && url.substr(0, kBlob.size()) == kBlob) {
    return originOf(url.substr(kBlob.size()));
  }
  return originOf(url);
}

DownloadPolicy::Verdict DownloadPolicy::admit(const std::optional<UrlOrigin>& origin,
                                              std::string_view serviceUrl) {
  if (!origin || originOf(serviceUrl) != origin) return Verdict::Foreign;
  std::size_t& running = running_[key(*origin)];
  if (running >= kMaxRunningPerOrigin) return Verdict::TooMany;
  ++running;
  return Verdict::Start;
}

void DownloadPolicy::finished(const UrlOrigin& origin) {
  const auto found = running_.find(key(origin));
  if (found == running_.end()) return;
  // An origin with nothing running keeps no entry.
  if (--found->second == 0) running_.erase(found);
}

}  // namespace trellis
