#include "trellis/bridge.hpp"
#include "trellis/url_origin.hpp"

namespace trellis {

CallOrigin classifyPage(std::string_view pageUrl, std::span<const UrlOrigin> localOrigins) {
  const CallOrigin::Kind kind =
      hasOriginIn(pageUrl, localOrigins) ? CallOrigin::Kind::Local : CallOrigin::Kind::Remote;
  return {kind, pageUrl};
}

}  // namespace trellis
