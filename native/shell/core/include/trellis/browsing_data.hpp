// Where a window's web view keeps its browsing data (cookies, storage, cache): one rule for every
// backend, so a window's settings mean the same on each platform.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "trellis/base_directories.hpp"
#include "trellis/expected.hpp"
#include "trellis/settings.hpp"

namespace trellis {

struct BrowsingDataFolders {
  std::filesystem::path data;   // storage, cookies; an engine that keeps one folder uses only this
  std::filesystem::path cache;  // HTTP cache and other disposable data

  bool operator==(const BrowsingDataFolders&) const = default;
};

// The application's own per-user folders: its local data folder (never roamed: browsing data
// belongs to one machine) and its cache folder, as the path module names them for pages.
Expected<BrowsingDataFolders> perUserFolders(std::string_view appId,
                                             const modules::DirectorySources& sources);

// Nothing for an incognito window: its data stays in memory and ends with the session, whatever
// else the window names. A window's own dataDirectory holds everything, the cache in a
// sub-folder; a relative one lies inside the per-user data folder, never wherever the process was
// started. Otherwise the per-user folders. `perUser` is consulted only when needed, so its error
// (no identifier, no user folder) is the window's only then.
Expected<std::optional<BrowsingDataFolders>> browsingDataFolders(
    const WindowSettings& window, const Expected<BrowsingDataFolders>& perUser);

}  // namespace trellis
