// What the program shows in a window when it cannot start: the program is a GUI program, so its
// line on standard error reaches nobody who started it from a shortcut. The dialog says what
// failed and what the user can do about it; the process then ends as it would have anyway.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace trellis::win32 {

// The runtime's download page: the dialogs' link text and address.
inline constexpr std::wstring_view kRuntimeDownloadPageUrl =
    L"https://developer.microsoft.com/microsoft-edge/webview2/";

inline constexpr std::string_view kMissingRuntimeError =
    "Could not find the webview runtime, make sure it is installed";

enum class StartupFailure {
  // No runtime is installed for this user.
  MissingRuntime,
  // One is recorded but cannot be started or stopped working (mid-update, damaged), or the web
  // view could not be set up on it.
  UnusableRuntime,
  // The runtime could not create or write the folder that keeps the browsing data.
  DataFolder,
  // The program asked for a private window (nothing kept on disk), which the runtime cannot give:
  // nothing is wrong with the runtime or the machine.
  PrivateWindow,
};

// Which failure a failed environment creation means, by the runtime's result.
StartupFailure environmentFailure(HRESULT result);

// The dialog's content: what failed, `detail` (the error's own text; unused for a missing
// runtime and a private window, whose texts are fixed), and what to do. Paragraphs are separated by
// empty lines; the download page is a link.
std::wstring startupFailureText(StartupFailure failure, std::string_view detail);

// Modal, without an owner, titled "Error"; returns when the user closes it. A link click opens
// the address with the default verb and leaves the dialog open. A dialog that cannot be shown is
// not an error of its own: the caller fails the same way either way. Never call it from inside
// one of the runtime's handlers (it runs a message loop of its own).
void showStartupFailureDialog(StartupFailure failure, std::string_view detail);

}  // namespace trellis::win32
