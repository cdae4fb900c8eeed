#include "data_folders.hpp"

#include <glib.h>

namespace trellis::gtk {

UserBaseFolders userBaseFolders() {
  // GLib applies the XDG rules: the variable when set to an absolute path, else the default
  // under the home folder.
  return {g_get_user_data_dir(), g_get_user_cache_dir()};
}

std::optional<DataFolders> dataFoldersFor(const WindowSettings& window, std::string_view appId,
                                          const UserBaseFolders& base) {
  if (window.incognito) return std::nullopt;
  const auto appData = base.dataHome / appId;
  if (window.dataDirectory) {
    // One folder for everything, as the window asked; the cache gets a sub-folder of it.
    const auto root = window.dataDirectory->is_absolute() ? *window.dataDirectory
                                                          : appData / *window.dataDirectory;
    return DataFolders{root, root / "cache"};
  }
  return DataFolders{appData, base.cacheHome / appId};
}

std::filesystem::path cookieDatabase(const DataFolders& folders) {
  return folders.data / "cookies.sqlite";
}

}  // namespace trellis::gtk
