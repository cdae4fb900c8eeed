// The browsing-data folders as WebKit lays them out; where they are is the core's rule
// (trellis/browsing_data.hpp).
#pragma once

#include <filesystem>

#include "trellis/browsing_data.hpp"

namespace trellis::gtk {

// The cookie database inside the data folder.
std::filesystem::path cookieDatabase(const BrowsingDataFolders& folders);

}  // namespace trellis::gtk
