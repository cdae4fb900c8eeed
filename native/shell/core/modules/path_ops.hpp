// Lexical path operations on UTF-8 text, with the platform's own path rules (POSIX on Linux,
// drive letters and both separators on Windows). Nothing here touches the file system except
// `resolvePath`, which reads the working directory.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "trellis/expected.hpp"

namespace trellis::modules {

std::filesystem::path pathFromUtf8(std::string_view text);
std::string pathToUtf8(const std::filesystem::path& path);

// "." for an empty result; "a/./b/../c" -> "a/c"; a trailing separator is kept.
std::string normalizePath(std::string_view path);
// The parts joined with the separator and normalized; empty parts are skipped, and an absolute
// part does not discard the parts before it ("a" + "/b" -> "a/b").
std::string joinPaths(std::span<const std::string_view> parts);
// Absolute and normalized, without a trailing separator: the parts applied from left to right
// to `base` (the working directory when absent), an absolute part starting over.
Expected<std::string> resolvePath(std::span<const std::string_view> parts,
                                  std::optional<std::filesystem::path> base = std::nullopt);
// Trailing separators are ignored. "/a/b" -> "/a", "a" -> ".", "/" -> "/".
std::string directoryName(std::string_view path);
// "a/b.txt" -> ".txt"; "" for ".bashrc", "a" and ".."; "a." -> ".".
std::string extensionName(std::string_view path);
// The last component, trailing separators ignored; `suffix` is cut off when the name ends with
// it and is longer than it.
std::string baseName(std::string_view path, std::optional<std::string_view> suffix);
bool isAbsolutePath(std::string_view path);
// Whether `path`, taken relative to some folder, names that folder or something below it: it has
// no root or drive of its own and no ".." that climbs above where it starts ("a/../b" stays,
// "a/../../b" leaves). Lexical: a symbolic link inside the folder is the folder owner's business.
bool staysInside(std::string_view path);

}  // namespace trellis::modules
