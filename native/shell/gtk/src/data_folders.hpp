// Where a web view keeps its browsing data. The per-user folders are the XDG base directories
// joined with the application identifier; a window's own data folder replaces both; incognito
// keeps everything in memory.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "trellis/expected.hpp"
#include "trellis/settings.hpp"

namespace trellis::gtk {

struct DataFolders {
  std::filesystem::path data;   // local storage, IndexedDB, cookies
  std::filesystem::path cache;  // HTTP cache and other disposable data

  bool operator==(const DataFolders&) const = default;
};

// The user's base directories ($XDG_DATA_HOME or ~/.local/share, $XDG_CACHE_HOME or ~/.cache),
// from the core's one source of the user's folders, so a page's AppData is where the web view
// keeps its data. An error when the environment names no usable folder.
struct UserBaseFolders {
  std::filesystem::path dataHome;
  std::filesystem::path cacheHome;
};
Expected<UserBaseFolders> userBaseFolders();

// Nothing for an incognito window: its session is ephemeral. A relative dataDirectory is taken
// inside the per-user data folder, never relative to wherever the process was started.
std::optional<DataFolders> dataFoldersFor(const WindowSettings& window, std::string_view appId,
                                          const UserBaseFolders& base);

// The cookie database inside the data folder.
std::filesystem::path cookieDatabase(const DataFolders& folders);

}  // namespace trellis::gtk
