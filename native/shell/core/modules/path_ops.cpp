/*
 * Converts UTF-8 text to std::filesystem paths, reworks them lexically and hands UTF-8 back.
 * pathFromUtf8 and pathToUtf8 are the crossing points between the two forms, while the helpers in
 * the unnamed namespace settle trailing separators and the spelling of a root. No state is kept
 * between calls, and resolvePath alone returns an error, when the working directory can't be read.
 */
#include "path_ops.hpp"

namespace trellis::modules {

namespace fs = std::filesystem;

namespace {

// "a/b//" -> "a/b"; a root stays a root.
fs::path withoutTrailingSeparators(fs::path path) {
  while (!path.has_filename() && path.has_relative_path()) path = path.parent_path();
  // The relative-path test is what stops the loop at a root: "/" has no filename and is its own
  // parent, so it would loop forever.
  return path;
}

// A path of separators only ("//") is the root, spelled as the platform spells it.
fs::path tidyRoot(fs::path path) {
  if (path.has_root_directory() && !path.has_relative_path()) return path.root_path();
  return path;
}

}  // namespace

fs::path pathFromUtf8(std::string_view text) {
  // Going through char8_t makes the path read the bytes as UTF-8; plain char would be taken in the
  // platform's narrow encoding on Windows.
  return fs::path(std::u8string(text.begin(), text.end()));
}

std::string pathToUtf8(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

std::string normalizePath(std::string_view path) {
  const fs::path normal = tidyRoot(pathFromUtf8(path).lexically_normal());
  return normal.empty() ? "." : pathToUtf8(normal);
}

std::string joinPaths(std::span<const std::string_view> parts) {
  std::string joined;
  for (const std::string_view part : parts) {
    // Without the skip, {"a", ""} would become "a/", and normalizePath keeps that trailing
    // separator.
    if (part.empty()) continue;
    if (!joined.empty()) joined += '/';
    joined += part;
  }
  return normalizePath(joined);
}

Expected<std::string> resolvePath(std::span<const std::string_view> parts,
                                  std::optional<fs::path> base) {
  fs::path resolved;
  if (base) {
    resolved = *base;
  } else {
    std::error_code error;
    resolved = fs::current_path(error);
    if (error) return Error{"could not read the working directory: " + error.message()};
  }
  for (const std::string_view part : parts) {
    if (!part.empty()) resolved /= pathFromUtf8(part);
  }
  // Stripping has to follow normalization, which can itself leave a trailing separator: "/x/a/.."
  // becomes "/x/".
  return pathToUtf8(tidyRoot(withoutTrailingSeparators(resolved.lexically_normal())));
}

std::string directoryName(std::string_view path) {
  if (path.empty()) return ".";
  // Separators go first, since the parent of "a/b/" is "a/b", not "a".
  const fs::path parent = tidyRoot(withoutTrailingSeparators(pathFromUtf8(path)).parent_path());
  return parent.empty() ? "." : pathToUtf8(parent);
}

std::string extensionName(std::string_view path) {
  return pathToUtf8(withoutTrailingSeparators(pathFromUtf8(path)).filename().extension());
}

std::string baseName(std::string_view path, std::optional<std::string_view> suffix) {
  std::string name = pathToUtf8(withoutTrailingSeparators(pathFromUtf8(path)).filename());
  if (suffix && !suffix->empty() && name.size() > suffix->size() && name.ends_with(*suffix)) {
    name.resize(name.size() - suffix->size());
  }
  return name;
}

bool isAbsolutePath(std::string_view path) { return pathFromUtf8(path).is_absolute(); }

bool staysInside(std::string_view path) {
  const fs::path relative = pathFromUtf8(path);
  // "\\x" and "C:x" are not absolute on Windows, yet each leaves the folder it is joined to.
  if (relative.has_root_name() || relative.has_root_directory()) return false;
  // Counts the folders entered so far: "a/../../b" goes 1, 0 and then fails on the second "..".
  std::size_t depth = 0;
  for (const fs::path& part : relative) {
    if (part == "..") {
      if (depth == 0) return false;
      --depth;
    } else if (!part.empty() && part != ".") {
      ++depth;
    }
  }
  return true;
}

}  // namespace trellis::modules
