#include "trellis/live/download_policy.hpp"

namespace trellis {
namespace {

std::string key(const UrlOrigin& origin) {
  return origin.scheme + "://" + origin.host + ":" + origin.port;
}

}  // namespace

std::optional<UrlOrigin> downloadInitiator(std::string_view referrer, std::string_view url) {
  if (std::optional<UrlOrigin> origin = originOf(referrer)) return origin;
  constexpr std::string_view kBlob = "blob:";
  if (url.size() > kBlob.size() && url.substr(0, kBlob.size()) == kBlob) {
    return originOf(url.substr(kBlob.size()));
  }
  return std::nullopt;
}

DownloadPolicy::Verdict DownloadPolicy::admit(const std::optional<UrlOrigin>& initiator,
                                              std::string_view serviceUrl) {
  if (!initiator || originOf(serviceUrl) != initiator) return Verdict::Foreign;
  std::size_t& running = running_[key(*initiator)];
  if (running >= kMaxRunningPerOrigin) return Verdict::TooMany;
  ++running;
  return Verdict::Start;
}

void DownloadPolicy::finished(const UrlOrigin& initiator) {
  const auto found = running_.find(key(initiator));
  if (found == running_.end()) return;
  if (--found->second == 0) running_.erase(found);
}

}  // namespace trellis
