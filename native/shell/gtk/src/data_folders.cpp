/*
 * Builds the cookie database's path without touching the disk.
 */
#include "data_folders.hpp"

namespace trellis::gtk {

std::filesystem::path cookieDatabase(const BrowsingDataFolders& folders) {
  return folders.data / "cookies.sqlite";
}

}  // namespace trellis::gtk
