// Windows speaks UTF-16; the rest of the shell speaks UTF-8. These convert at the boundary and
// turn system error codes into readable text.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace trellis::win32 {

// Invalid UTF-8 becomes U+FFFD rather than failing: the texts converted here are ours or the
// system's, and a replacement character is more useful in a message than no message.
std::wstring widen(std::string_view utf8);
std::string narrow(std::wstring_view utf16);

// The system's description of `code` (FormatMessageW), without the trailing line break and
// full stop, or "error <code>" when the system has none.
std::string systemErrorText(DWORD code);

}  // namespace trellis::win32
