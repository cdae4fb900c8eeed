#include "../../core/modules/base_directories.hpp"
#include "downloads.hpp"

namespace trellis::gtk {

Expected<std::filesystem::path> userDownloadsFolder() {
  return modules::systemDirectory(modules::BaseDirectory::Download,
                                  modules::processDirectorySources());
}

}  // namespace trellis::gtk
