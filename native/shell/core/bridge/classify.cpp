#include "trellis/bridge.hpp"
#include "trellis/url_origin.hpp"

namespace trellis {

CallOrigin classifyPage(std::string_view pageUrl, std::span<const std::string> localOrigins) {
  std::vector<UrlOrigin> origins;
  for (const std::string& origin : localOrigins) {
    if (std::optional<UrlOrigin> parsed = originOf(origin)) origins.push_back(std::move(*parsed));
  }
  const CallOrigin::Kind kind =
      hasOriginIn(pageUrl, origins) ? CallOrigin::Kind::Local : CallOrigin::Kind::Remote;
  return {kind, std::string(pageUrl)};
}

}  // namespace trellis
