// File names for downloads: what a page suggests made safe to use inside the Downloads folder.
#pragma once

#include <string>
#include <string_view>

namespace trellis {

// A single file name for `suggested` that stays inside the folder it is joined to: the last
// component of any path, without control characters, characters Windows forbids, leading dots
// or trailing dots and spaces; a reserved Windows device name gets a "_" in front; never empty;
// at most kMaxDownloadNameBytes bytes of valid UTF-8 with its extension kept.
std::string sanitiseDownloadName(std::string_view suggested);
inline constexpr std::size_t kMaxDownloadNameBytes = 200;

// The `n`th alternative to `name`: "report.csv" for 0, "report (1).csv" for 1, and so on.
std::string numberedName(std::string_view name, unsigned n);

}  // namespace trellis
