// Which downloads a page may start. Any frame of any origin inside the service's page can start
// one without the user doing anything, so only the service's own files (and what its pages make)
// may be saved without asking, and only a few at a time. One rule for every backend.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "trellis/url_origin.hpp"

namespace trellis {

// The origin a download is counted against. The engine does not say which frame started it, so
// the address it fetches is the evidence: a blob: address names the origin that made it (only
// that origin can), any other its own origin. Nothing for addresses without one (data:).
std::optional<UrlOrigin> downloadOrigin(std::string_view url);

class DownloadPolicy {
 public:
  // More downloads of one origin than this at once are refused, not queued.
  static constexpr std::size_t kMaxRunningPerOrigin = 3;

  enum class Verdict {
    Start,    // counted as running until `finished`
    Foreign,  // another origin, or none: not without the user's word
    TooMany,  // the origin already runs kMaxRunningPerOrigin
  };

  // `serviceUrl` is the address the window was opened on (its start URL from the program's data).
  Verdict admit(const std::optional<UrlOrigin>& origin, std::string_view serviceUrl);
  // A download `admit` let start has ended, however it ended.
  void finished(const UrlOrigin& origin);

 private:
  std::map<std::string, std::size_t, std::less<>> running_;
};

}  // namespace trellis
