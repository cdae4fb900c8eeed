// Which downloads a page may start. Any frame of any origin inside the service's page can start
// one without the user doing anything, so only the service's own origin may, and only a few at
// a time. One rule for every backend.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "trellis/url_origin.hpp"

namespace trellis {

// The origin of the document that started a download, as far as the engine tells: the address it
// sent as the referrer, or, for a blob: URL (which only its own origin can make), the origin
// inside it. Nothing when neither names one.
std::optional<UrlOrigin> downloadInitiator(std::string_view referrer, std::string_view url);

class DownloadPolicy {
 public:
  // More downloads of one origin than this at once are refused, not queued.
  static constexpr std::size_t kMaxRunningPerOrigin = 3;

  enum class Verdict {
    Start,    // counted as running until `finished`
    Foreign,  // another origin, or one the engine does not name: not without the user's word
    TooMany,  // the origin already runs kMaxRunningPerOrigin
  };

  // `serviceUrl` is the address the window was opened on (its start URL from the program's data).
  Verdict admit(const std::optional<UrlOrigin>& initiator, std::string_view serviceUrl);
  // A download `admit` let start has ended, however it ended.
  void finished(const UrlOrigin& initiator);

 private:
  std::map<std::string, std::size_t, std::less<>> running_;
};

}  // namespace trellis
