// The XDG base and user directories: environment variables first, then their usual defaults
// under the home folder, and the user-dirs.dirs file for the user directories.
#include <cstdlib>
#include <sstream>

#include "base_directories.hpp"
#include "path_ops.hpp"

namespace trellis::modules {

namespace fs = std::filesystem;

namespace {

// A variable that is unset, empty or relative is ignored, as the base-directory rules say.
std::optional<fs::path> absoluteVariable(const DirectorySources& sources, std::string_view name) {
  const std::optional<std::string> value = sources.environment(name);
  if (!value || value->empty() || value->front() != '/') return std::nullopt;
  return fs::path(*value);
}

Expected<fs::path> home(const DirectorySources& sources) {
  if (auto value = absoluteVariable(sources, "HOME")) return *value;
  return Error{"the home directory is unknown: HOME is not set to an absolute path"};
}

Expected<fs::path> xdgDirectory(const DirectorySources& sources, std::string_view variable,
                                std::string_view belowHome) {
  if (auto value = absoluteVariable(sources, variable)) return *value;
  auto base = home(sources);
  if (!base) return base.error();
  return *base / belowHome;
}

// A user directory from user-dirs.dirs (lines such as XDG_MUSIC_DIR="$HOME/Music"), else its
// usual name in the home directory.
Expected<fs::path> userDirectory(const DirectorySources& sources, std::string_view key,
                                 std::string_view fallback) {
  auto homeDir = home(sources);
  if (!homeDir) return homeDir.error();
  auto config = xdgDirectory(sources, "XDG_CONFIG_HOME", ".config");
  if (!config) return config.error();
  const std::optional<std::string> file = sources.readFile(*config / "user-dirs.dirs");
  if (file) {
    const std::string prefix = "XDG_" + std::string(key) + "_DIR=\"";
    std::istringstream lines(*file);
    std::string line;
    while (std::getline(lines, line)) {
      if (!line.starts_with(prefix) || !line.ends_with('"')) continue;
      std::string value = line.substr(prefix.size(), line.size() - prefix.size() - 1);
      if (value.starts_with("$HOME")) {
        const fs::path below = fs::path(value.substr(5)).relative_path();
        return below.empty() ? *homeDir : *homeDir / below;
      }
      if (value.starts_with('/')) return fs::path(value);
    }
  }
  return *homeDir / fallback;
}

}  // namespace

DirectorySources processDirectorySources() {
  return {
      [](std::string_view name) -> std::optional<std::string> {
        const char* value = std::getenv(std::string(name).c_str());
        if (value == nullptr) return std::nullopt;
        return std::string(value);
      },
      readWholeFile,
      []() -> Expected<fs::path> {
        std::error_code error;
        fs::path executable = fs::read_symlink("/proc/self/exe", error);
        if (error) return Error{"could not find the executable: " + error.message()};
        return executable;
      },
  };
}

Expected<fs::path> systemDirectory(BaseDirectory kind, const DirectorySources& sources) {
  switch (kind) {
    case BaseDirectory::Audio:
      return userDirectory(sources, "MUSIC", "Music");
    case BaseDirectory::Cache:
      return xdgDirectory(sources, "XDG_CACHE_HOME", ".cache");
    case BaseDirectory::Config:
      return xdgDirectory(sources, "XDG_CONFIG_HOME", ".config");
    case BaseDirectory::Data:
    case BaseDirectory::LocalData:
      return xdgDirectory(sources, "XDG_DATA_HOME", ".local/share");
    case BaseDirectory::Document:
      return userDirectory(sources, "DOCUMENTS", "Documents");
    case BaseDirectory::Download:
      return userDirectory(sources, "DOWNLOAD", "Downloads");
    case BaseDirectory::Picture:
      return userDirectory(sources, "PICTURES", "Pictures");
    case BaseDirectory::Public:
      return userDirectory(sources, "PUBLICSHARE", "Public");
    case BaseDirectory::Video:
      return userDirectory(sources, "VIDEOS", "Videos");
    case BaseDirectory::Desktop:
      return userDirectory(sources, "DESKTOP", "Desktop");
    case BaseDirectory::Template:
      return userDirectory(sources, "TEMPLATES", "Templates");
    case BaseDirectory::Resource: {
      auto executable = sources.executableFile();
      if (!executable) return executable.error();
      return executable->parent_path();
    }
    case BaseDirectory::Temp:
      if (auto value = absoluteVariable(sources, "TMPDIR")) return *value;
      return fs::path("/tmp");
    case BaseDirectory::Executable:
      return xdgDirectory(sources, "XDG_BIN_HOME", ".local/bin");
    case BaseDirectory::Font: {
      auto data = xdgDirectory(sources, "XDG_DATA_HOME", ".local/share");
      if (!data) return data.error();
      return *data / "fonts";
    }
    case BaseDirectory::Home:
      return home(sources);
    case BaseDirectory::Runtime:
      if (auto value = absoluteVariable(sources, "XDG_RUNTIME_DIR")) return *value;
      return Error{"the runtime directory is unknown: XDG_RUNTIME_DIR is not set"};
    default:
      break;
  }
  return Error{"no system directory of kind " + std::to_string(static_cast<int>(kind))};
}

}  // namespace trellis::modules
