// System error codes as readable text, and (from the core) the UTF-16 conversions every Windows
// part uses at the system's boundary.
#pragma once

#include <windows.h>

#include <string>

#include "trellis/utf16.hpp"

namespace trellis::win32 {

// The system's description of `code` (FormatMessageW), without the trailing line break and
// full stop, or "error <code>" when the system has none.
std::string systemErrorText(DWORD code);

}  // namespace trellis::win32
