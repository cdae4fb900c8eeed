// The address a window's web view opens first.
#pragma once

#include <string>
#include <string_view>

#include "trellis/settings.hpp"

namespace trellis {

// External and custom-scheme URLs as the settings give them; a page of the front end under
// `localOrigin` (scheme + host as the backend serves it, without a trailing "/").
std::string startUrl(const WebviewUrl& url, std::string_view localOrigin);

}  // namespace trellis
