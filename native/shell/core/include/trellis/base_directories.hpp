// The well-known directories: the one answer to "where are the user's folders" for the path
// module, the backends and the program. A page asks for them by number; the numbering is shared
// with the page API (core.js `path.BaseDirectory`). On Linux the answers are GLib's (what GTK and
// WebKitGTK use), worked out here so the core gives them without GLib too.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "trellis/expected.hpp"

namespace trellis::modules {

enum class BaseDirectory : std::uint8_t {
  Audio = 1,
  Cache,
  Config,
  Data,
  LocalData,
  Document,
  Download,
  Picture,
  Public,
  Video,
  Resource,
  Temp,
  AppConfig,
  AppData,
  AppLocalData,
  AppCache,
  AppLog,
  Desktop,
  Executable,
  Font,
  Home,
  Runtime,
  Template,
};
inline constexpr std::uint8_t kLastBaseDirectory =
    static_cast<std::uint8_t>(BaseDirectory::Template);

// Where the platform part reads from; the process's own by default, fakes in tests.
struct DirectorySources {
  std::function<std::optional<std::string>(std::string_view name)> environment;
  std::function<std::optional<std::string>(const std::filesystem::path& file)> readFile;
  std::function<Expected<std::filesystem::path>()> executableFile;
  // The home folder the user database gives the user, for when HOME is not set (POSIX only:
  // Windows answers from its known folders).
  std::function<std::optional<std::string>()> accountHome;
};
DirectorySources processDirectorySources();

// A file's whole content, or nothing when it cannot be read (the process's `readFile`).
std::optional<std::string> readWholeFile(const std::filesystem::path& file);

// The platform's directory for one of the system kinds (everything except the App* kinds,
// which the path module derives from these and the application id). Per-OS implementation.
Expected<std::filesystem::path> systemDirectory(BaseDirectory kind,
                                                const DirectorySources& sources);

// The App* kinds: a system directory joined with the application id.
Expected<std::filesystem::path> baseDirectory(BaseDirectory kind, std::string_view appId,
                                              const DirectorySources& sources);

// The user's downloads folder, as the process's own environment names it.
Expected<std::filesystem::path> downloadDirectory();

}  // namespace trellis::modules
