/*
 * Turns a failed start into a message for the user and shows it in a task dialog. A result code is
 * first sorted into a kind of failure; the kind and a detail text then become the dialog's
 * content. Link markup is live in that content, so a detail loses its angle brackets before it is
 * joined in.
 */
#include "trellis/win32/startup_failure_dialog.hpp"

// The common-controls and shell headers need the types from windows.h.
#include <commctrl.h>
#include <shellapi.h>

#include "trellis/win32/text.hpp"

namespace trellis::win32 {

namespace {

std::wstring downloadLink() {
  return L"<A href=\"" + std::wstring(kRuntimeDownloadPageUrl) + L"\">" +
         std::wstring(kRuntimeDownloadPageUrl) + L"</A>";
}

// The dialog shows links as markup: a detail that happens to hold some must show as text.
std::wstring plain(std::string_view text) {
  // Each bracket becomes one look-alike character, so "<A>" shows as three characters and leaves
  // no tag to parse.
  std::wstring shown;
  for (const wchar_t c : widen(text)) {
    shown += c == L'<' ? L'\u2039' : c == L'>' ? L'\u203A' : c;
  }
  return shown;
}

HRESULT CALLBACK onDialogNotification(HWND, UINT notification, WPARAM, LPARAM lParam, LONG_PTR) {
  if (notification == TDN_HYPERLINK_CLICKED) {
    // For this notification lParam points to the clicked link's HREF text, here the address that
    // downloadLink() put in.
    ShellExecuteW(nullptr, L"open", reinterpret_cast<const wchar_t*>(lParam), nullptr, nullptr,
                  SW_SHOWNORMAL);
  }
  // S_OK for every notification keeps the dialog open after a link click.
  return S_OK;
}

}  // namespace

StartupFailure environmentFailure(HRESULT result) {
  switch (result) {
    // These codes point to the data folder: access denied, disk full or write-protected, or a path
    // that is missing or taken by a file. E_ACCESSDENIED has the same value as
    // HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED), so adding that one would be a duplicate case label.
    // Any code not listed is put down to the runtime.
    case E_ACCESSDENIED:
    case HRESULT_FROM_WIN32(ERROR_DISK_FULL):
    case HRESULT_FROM_WIN32(ERROR_HANDLE_DISK_FULL):
    case HRESULT_FROM_WIN32(ERROR_WRITE_PROTECT):
    case HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND):
    case HRESULT_FROM_WIN32(ERROR_DIRECTORY):
    case HRESULT_FROM_WIN32(ERROR_FILE_EXISTS):
    case HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS):
      return StartupFailure::DataFolder;
    default:
      return StartupFailure::UnusableRuntime;
  }
}

std::wstring startupFailureText(StartupFailure failure, std::string_view detail) {
  switch (failure) {
    case StartupFailure::MissingRuntime:
      return L"Could not find the WebView2 Runtime.\n\nMake sure it is installed or download it "
             L"from " +
             downloadLink() +
             L"\n\nYou may have it installed on another user account, but it is not available "
             L"for this one.\n";
    case StartupFailure::DataFolder:
      return L"Could not use the folder where the browsing data is kept.\n\n" + plain(detail) +
             L"\n\nMake sure you can write to that folder and that its disk is not full, then "
             L"start the program again.\n";
    case StartupFailure::PrivateWindow:
      return L"This program asked for a private window, one that keeps no browsing data on "
             L"disk, and Windows cannot open one: the WebView2 Runtime always keeps a window's "
             L"browsing data in a folder.\n\nNothing is wrong with the runtime or this computer, "
             L"and starting the program again will not help. Tell the program's makers: its "
             L"settings ask for this window, and only a version that asks for an ordinary one "
             L"starts on Windows.\n";
    case StartupFailure::UnusableRuntime:
      // Leaves for the return below, which also covers a value outside the enumeration. With no
      // default label, a compiler can warn when a new kind has no case here.
      break;
  }
  return L"The WebView2 Runtime is installed but could not be used.\n\n" + plain(detail) +
         L"\n\nIt may be in the middle of an update: wait a minute, then start the program "
         L"again. If this keeps happening, repair or reinstall the runtime from " +
         downloadLink() + L"\n";
}

void showStartupFailureDialog(StartupFailure failure, std::string_view detail) {
  // The config holds only a pointer to this text, so it must live until TaskDialogIndirect
  // returns, which is when the dialog closes.
  const std::wstring content = startupFailureText(failure, detail);
  TASKDIALOGCONFIG config{};
  config.cbSize = sizeof(config);
  // Without the hyperlink flag the tags would show as plain text.
  config.dwFlags = TDF_ENABLE_HYPERLINKS | TDF_ALLOW_DIALOG_CANCELLATION;
  config.dwCommonButtons = TDCBF_OK_BUTTON;
  config.pszWindowTitle = L"Error";
  config.pszMainIcon = TD_ERROR_ICON;
  config.pszContent = content.c_str();
  config.pfCallback = onDialogNotification;
  TaskDialogIndirect(&config, nullptr, nullptr, nullptr);
}

}  // namespace trellis::win32
