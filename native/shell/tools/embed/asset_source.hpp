// The generated AssetTable: every regular file of a front-end folder, stored compressed, with
// its script hashes and the perfect-hash indexes, spelled as C++ constants.
#pragma once

#include <optional>
#include <string>

#include "trellis/expected.hpp"

namespace embed {

struct AssetOptions {
  std::string folder;
  std::string functionName;  // qualified, e.g. "fixture::siteAssets"
  // A configured content security policy: pages then get hashes of their inline scripts.
  std::optional<std::string> contentSecurityPolicy;
};

trellis::Expected<std::string> assetTableSource(const AssetOptions& options);

}  // namespace embed
