#include "trellis/local_origin.hpp"
#include "trellis/url_origin.hpp"

namespace trellis {

std::string windowOrigin(std::string_view startUrl, bool useHttpsScheme) {
  // Pages are told apart by the same origin rule the bridge classifies them with.
  const std::optional<UrlOrigin> origin = originOf(startUrl);
  if (!origin || origin->scheme == "data") return "null";
  if (origin->scheme == "http" || origin->scheme == "https") {
    // A default port is not part of the origin the engine reports (originOf drops it).
    std::string text = origin->scheme + "://" + origin->host;
    if (!origin->port.empty()) text.append(":").append(origin->port);
    return text;
  }
  return (useHttpsScheme ? "https://" : "http://") + origin->scheme + ".localhost";
}

}  // namespace trellis
