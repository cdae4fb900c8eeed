#include "trellis/start_url.hpp"

namespace trellis {

std::string startUrl(const WebviewUrl& url, std::string_view localOrigin) {
  if (const auto* external = std::get_if<WebviewUrl::External>(&url.target)) return external->url;
  if (const auto* custom = std::get_if<WebviewUrl::CustomProtocol>(&url.target)) return custom->url;
  // generic_string: the path is a URL path, with "/" on every system.
  return std::string(localOrigin) + "/" +
         std::get<WebviewUrl::App>(url.target).path.generic_string();
}

}  // namespace trellis
