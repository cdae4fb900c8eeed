// The one failure the program shows in a window: no web-view runtime is installed. The user
// learns where to get it; the caller then fails window creation with kMissingRuntimeError.
#pragma once

#include <string_view>

namespace trellis::win32 {

// The runtime's download page: the dialog's link text and address.
inline constexpr std::wstring_view kRuntimeDownloadPageUrl =
    L"https://developer.microsoft.com/microsoft-edge/webview2/";

inline constexpr std::string_view kMissingRuntimeError =
    "Could not find the webview runtime, make sure it is installed";

// Modal, without an owner; returns when the user closes it. A link click opens the address
// with the default verb and leaves the dialog open. A dialog that cannot be shown is not an
// error of its own: the caller fails the same way either way.
void showMissingRuntimeDialog();

}  // namespace trellis::win32
