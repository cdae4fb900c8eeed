/*
 * Turns a folder kind and an application identifier into a path. Each App kind is mapped to a
 * system folder from systemDirectory, then the identifier is appended, and for AppLog a "logs"
 * folder below that. Other kinds go straight to systemDirectory. The path is only computed:
 * nothing here creates the folder.
 */
#include "trellis/base_directories.hpp"

#include <fstream>
#include <sstream>

#include "path_ops.hpp"

namespace trellis::modules {

std::optional<std::string> readWholeFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

Expected<std::filesystem::path> baseDirectory(BaseDirectory kind, std::string_view appId,
                                              const DirectorySources& sources) {
  BaseDirectory system = kind;
  std::string_view below;
  switch (kind) {
    case BaseDirectory::AppConfig:
      system = BaseDirectory::Config;
      break;
    case BaseDirectory::AppData:
      system = BaseDirectory::Data;
      break;
    case BaseDirectory::AppLocalData:
      system = BaseDirectory::LocalData;
      break;
    case BaseDirectory::AppCache:
      system = BaseDirectory::Cache;
      break;
    case BaseDirectory::AppLog:
      system = BaseDirectory::LocalData;
      below = "logs";
      break;
    default:
      return systemDirectory(kind, sources);
  }
  // Tested after the switch, so plain system kinds work without an identifier. An empty one here
  // would name the system folder itself, shared by every application.
  if (appId.empty()) return Error{"the application has no identifier to name its directories"};
  auto base = systemDirectory(system, sources);
  if (!base) return base.error();
  std::filesystem::path directory = *base / pathFromUtf8(appId);
  if (!below.empty()) directory /= pathFromUtf8(below);
  return directory;
}

Expected<std::filesystem::path> downloadDirectory() {
  return systemDirectory(BaseDirectory::Download, processDirectorySources());
}

}  // namespace trellis::modules
