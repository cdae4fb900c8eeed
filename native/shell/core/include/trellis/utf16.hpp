// Windows speaks UTF-16; the rest of the shell speaks UTF-8. These convert at that boundary, for
// the core's Windows parts and the Windows backend alike. Windows only.
#pragma once

#include <string>
#include <string_view>

namespace trellis {

// Invalid input becomes U+FFFD rather than failing: the texts converted here are ours or the
// system's, and a replacement character is more useful in a message than no message.
std::wstring widen(std::string_view utf8);
std::string narrow(std::wstring_view utf16);

}  // namespace trellis
