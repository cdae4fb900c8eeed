// How Windows opens URLs and files (the shell's default verb, or a named program) and shows items
// selected in Explorer.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "trellis/opener.hpp"

namespace trellis::win32 {

std::unique_ptr<SystemOpener> makeSystemOpener();

// `argument` quoted so that the C runtime's command-line parsing gives it back unchanged, as one
// argument, whatever it holds.
std::wstring quotedArgument(std::wstring_view argument);

}  // namespace trellis::win32
