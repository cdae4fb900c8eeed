// The XDG base and user directories by GLib's rules, so that the core and the GTK backend (and
// WebKitGTK inside it) name the same folders:
// - the home folder is HOME when it is set, else the user database's;
// - XDG_DATA_HOME, XDG_CONFIG_HOME, XDG_CACHE_HOME, XDG_RUNTIME_DIR and TMPDIR count when set
//   and not empty; else the default (under the home folder; the cache folder for the runtime
//   folder; /tmp);
// - a user folder is its line in user-dirs.dirs ("$HOME/..." or an absolute path, the last
//   such line winning), the desktop defaulting to ~/Desktop and the others to none at all.
// Where those rules give a relative path (HOME or a variable set to one), GLib would hand it on
// to be taken from the working directory; here it is an error instead.
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <vector>

#include "trellis/base_directories.hpp"
#include "trellis/concat.hpp"

namespace trellis::modules {

namespace fs = std::filesystem;

namespace {

// Joined as GLib joins path parts: exactly one separator between them, whatever they bring.
fs::path joinBelow(std::string base, std::string_view below) {
  while (!below.empty() && below.front() == '/') below.remove_prefix(1);
  if (below.empty()) return fs::path(base);
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  if (base.back() != '/') base += '/';
  base += below;
  return fs::path(base);
}

// `source` (a variable or a user-dirs.dirs key) names the folder `value`.
Expected<fs::path> absolute(std::string_view source, std::string value) {
  if (!value.starts_with('/')) {
    return Error{concat({source, " is not an absolute path: \"", value, "\""})};
  }
  return fs::path(std::move(value));
}

Expected<fs::path> home(const DirectorySources& sources) {
  std::optional<std::string> value = sources.environment("HOME");
  if (!value) value = sources.accountHome();
  if (!value) {
    return Error{"the home directory is unknown: HOME is not set and the user has no home folder"};
  }
  return absolute("HOME", std::move(*value));
}

// The variable when it is set and not empty.
std::optional<std::string> setVariable(const DirectorySources& sources, std::string_view name) {
  std::optional<std::string> value = sources.environment(name);
  if (value && value->empty()) return std::nullopt;
  return value;
}

Expected<fs::path> xdgDirectory(const DirectorySources& sources, std::string_view variable,
                                std::string_view belowHome) {
  if (auto value = setVariable(sources, variable)) {
    return absolute(variable, std::move(*value));
  }
  return home(sources).transform(
      [&](const fs::path& base) { return joinBelow(base.native(), belowHome); });
}

// A user-dirs.dirs line's value: a path below the home folder ("$HOME/Music") or a path of its
// own ("/srv/music").
struct UserDirsValue {
  bool belowHome;
  std::string path;  // after "$HOME" when below it
};

// The value a line gives `key`, read as GLib reads it: blanks around the name and "=", the text
// up to the last quote, one trailing separator dropped.
std::optional<UserDirsValue> userDirsValue(std::string_view line, std::string_view key) {
  const auto skipBlanks = [&] {
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
  };
  skipBlanks();
  if (!line.starts_with(key)) return std::nullopt;
  line.remove_prefix(key.size());
  skipBlanks();
  if (!line.starts_with('=')) return std::nullopt;
  line.remove_prefix(1);
  skipBlanks();
  if (!line.starts_with('"')) return std::nullopt;
  line.remove_prefix(1);
  const bool belowHome = line.starts_with("$HOME");
  if (belowHome) {
    line.remove_prefix(5);
  } else if (!line.starts_with('/')) {
    return std::nullopt;
  }
  const std::size_t close = line.rfind('"');
  if (close == std::string_view::npos) return std::nullopt;
  std::string path(line.substr(0, close));
  if (!path.empty() && path.back() == '/') path.pop_back();
  return UserDirsValue{belowHome, std::move(path)};
}

Expected<fs::path> userDirectory(const DirectorySources& sources, std::string_view name) {
  const std::string key = concat({"XDG_", name, "_DIR"});
  std::optional<UserDirsValue> value;
  // An unusable config folder is a missing file: GLib would look for it relative to the
  // working directory.
  if (auto config = xdgDirectory(sources, "XDG_CONFIG_HOME", ".config")) {
    if (auto file = sources.readFile(*config / "user-dirs.dirs")) {
      std::istringstream lines(*file);
      for (std::string line; std::getline(lines, line);) {
        if (auto found = userDirsValue(line, key)) value = std::move(found);
      }
    }
  }
  if (value && !value->belowHome) return absolute(key, std::move(value->path));
  if (!value && name != "DESKTOP") {
    return Error{concat({"the user has no such folder: user-dirs.dirs does not set ", key})};
  }
  return home(sources).transform([&](const fs::path& base) {
    return joinBelow(base.native(), value ? std::string_view(value->path) : "Desktop");
  });
}

std::optional<std::string> accountHome() {
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found ||
      !found->pw_dir) {
    return std::nullopt;
  }
  return std::string(found->pw_dir);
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
      accountHome,
  };
}

Expected<fs::path> systemDirectory(BaseDirectory kind, const DirectorySources& sources) {
  switch (kind) {
    case BaseDirectory::Audio:
      return userDirectory(sources, "MUSIC");
    case BaseDirectory::Cache:
      return xdgDirectory(sources, "XDG_CACHE_HOME", ".cache");
    case BaseDirectory::Config:
      return xdgDirectory(sources, "XDG_CONFIG_HOME", ".config");
    case BaseDirectory::Data:
    case BaseDirectory::LocalData:
      return xdgDirectory(sources, "XDG_DATA_HOME", ".local/share");
    case BaseDirectory::Document:
      return userDirectory(sources, "DOCUMENTS");
    case BaseDirectory::Download:
      return userDirectory(sources, "DOWNLOAD");
    case BaseDirectory::Picture:
      return userDirectory(sources, "PICTURES");
    case BaseDirectory::Public:
      return userDirectory(sources, "PUBLICSHARE");
    case BaseDirectory::Video:
      return userDirectory(sources, "VIDEOS");
    case BaseDirectory::Desktop:
      return userDirectory(sources, "DESKTOP");
    case BaseDirectory::Template:
      return userDirectory(sources, "TEMPLATES");
    case BaseDirectory::Resource: {
      auto executable = sources.executableFile();
      if (!executable) return executable.error();
      return executable->parent_path();
    }
    case BaseDirectory::Temp:
      if (auto value = setVariable(sources, "TMPDIR")) {
        return absolute("TMPDIR", std::move(*value));
      }
      return fs::path("/tmp");
    case BaseDirectory::Executable:
      return xdgDirectory(sources, "XDG_BIN_HOME", ".local/bin");
    case BaseDirectory::Font:
      return xdgDirectory(sources, "XDG_DATA_HOME", ".local/share").transform([](fs::path data) {
        return data / "fonts";
      });
    case BaseDirectory::Home:
      return home(sources);
    case BaseDirectory::Runtime:
      if (auto value = setVariable(sources, "XDG_RUNTIME_DIR")) {
        return absolute("XDG_RUNTIME_DIR", std::move(*value));
      }
      return xdgDirectory(sources, "XDG_CACHE_HOME", ".cache");
    default:
      break;
  }
  return Error{"no system directory of kind " + std::to_string(static_cast<int>(kind))};
}

}  // namespace trellis::modules
