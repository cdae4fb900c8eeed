/*
 * Gives the folder of a fixed web-view runtime, or nothing for other install modes.
 */
#include "trellis/settings.hpp"

namespace trellis {

std::optional<std::filesystem::path> PackagingSettings::fixedRuntimeFolder() const {
  if (const auto* fixed = std::get_if<FixedRuntime>(&webviewInstallMode)) return fixed->folder;
  return std::nullopt;
}

}  // namespace trellis
