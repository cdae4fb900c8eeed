/*
 * Settles which folders hold a window's browsing data and cache. An incognito window or an
 * absolute folder of its own is decided without the per-user pair, so a failure from
 * perUserFolders matters only to windows that depend on that pair.
 */
#include "trellis/browsing_data.hpp"

#include "trellis/concat.hpp"

namespace trellis {

Expected<BrowsingDataFolders> perUserFolders(std::string_view appId,
                                             const modules::DirectorySources& sources) {
  using modules::BaseDirectory;
  auto data = modules::baseDirectory(BaseDirectory::AppLocalData, appId, sources);
  if (!data) return data.error();
  auto cache = modules::baseDirectory(BaseDirectory::AppCache, appId, sources);
  if (!cache) return cache.error();
  return BrowsingDataFolders{std::move(*data), std::move(*cache)};
}

Expected<std::optional<BrowsingDataFolders>> browsingDataFolders(
    const WindowSettings& window, const Expected<BrowsingDataFolders>& perUser) {
  using Folders = std::optional<BrowsingDataFolders>;
  // Success holding an empty optional means nothing is kept on disk, which callers must tell apart
  // from the error below.
  if (window.incognito) return Folders();
  const auto ownFolder = [](const std::filesystem::path& root) {
    return Folders(BrowsingDataFolders{root, root / "cache"});
  };
  if (window.dataDirectory && window.dataDirectory->is_absolute()) {
    return ownFolder(*window.dataDirectory);
  }
  if (!perUser) {
    return Error{concat({"no folder for the browsing data: ", perUser.error().message})};
  }
  // A relative folder such as "profile" becomes data/profile, with its cache in data/profile/cache
  // rather than under perUser->cache.
  if (window.dataDirectory) return ownFolder(perUser->data / *window.dataDirectory);
  return Folders(perUser.value());
}

}  // namespace trellis
