// Where a web view keeps its browsing data when its window names no folder of its own: the
// user's local application-data folder joined with the application identifier. Computed only;
// the web-view runtime creates the folder when it first needs it.
#pragma once

#include <filesystem>
#include <string_view>

#include "trellis/expected.hpp"

namespace trellis::win32 {

Expected<std::filesystem::path> defaultDataFolder(std::string_view appId);

}  // namespace trellis::win32
