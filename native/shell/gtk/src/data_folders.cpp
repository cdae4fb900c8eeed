#include "data_folders.hpp"

#include "trellis/base_directories.hpp"

namespace trellis::gtk {

Expected<UserBaseFolders> userBaseFolders() {
  using modules::BaseDirectory;
  const modules::DirectorySources sources = modules::processDirectorySources();
  auto data = modules::systemDirectory(BaseDirectory::Data, sources);
  if (!data) return data.error();
  auto cache = modules::systemDirectory(BaseDirectory::Cache, sources);
  if (!cache) return cache.error();
  return UserBaseFolders{std::move(*data), std::move(*cache)};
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
