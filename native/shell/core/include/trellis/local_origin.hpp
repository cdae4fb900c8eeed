// Answering web-view requests to the local origin from the embedded AssetTable alone.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "trellis/assets.hpp"

namespace trellis {

// The one-label host of the local origin: "http://trellis.localhost" where the engine serves it
// over http(s), "trellis://localhost" where it serves a custom scheme.
inline constexpr std::string_view kLocalLabel = "trellis";

// The local origin where the engine serves a URI scheme of ours (named kLocalLabel).
inline constexpr std::string_view kSchemeLocalOrigin = "trellis://localhost";

// "http://trellis.localhost", or "https://trellis.localhost" for the secure variant.
std::string httpLocalOrigin(bool useHttpsScheme);

struct LocalResponse {
  int status;
  std::vector<std::pair<std::string, std::string>> headers;  // in the order they are sent
  std::vector<std::uint8_t> body;
};

// `localOrigin` is scheme + host as the backend serves it, without a trailing "/".
LocalResponse serveLocalRequest(const AssetTable& table, std::string_view localOrigin,
                                std::string_view url, std::string_view windowOrigin);

// The origin a window's responses allow, fixed from the window's start URL.
std::string windowOrigin(std::string_view startUrl, bool useHttpsScheme);

}  // namespace trellis
