#include "downloads.hpp"
#include "trellis/base_directories.hpp"

namespace trellis::gtk {

// The folder the user's settings name for downloads; without one (no XDG_DOWNLOAD_DIR, as on
// a machine with no desktop set-up), the home folder, where a browser would put them too.
Expected<std::filesystem::path> userDownloadsFolder() {
  if (auto named = modules::downloadDirectory()) return named;
  return modules::systemDirectory(modules::BaseDirectory::Home, modules::processDirectorySources());
}

}  // namespace trellis::gtk
