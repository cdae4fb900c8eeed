/*
 * Shows a modal error box that names the missing WebView2 Runtime and links to its download page;
 * the dialog's callback opens the link through the shell.
 */
#include "trellis/win32/missing_runtime_dialog.hpp"

#include <windows.h>
// The common-controls and shell headers need the types from windows.h.
#include <commctrl.h>
#include <shellapi.h>

#include <string>

namespace trellis::win32 {

namespace {

std::wstring dialogContent() {
  std::wstring content = L"Could not find the WebView2 Runtime.\n\n";
  content += L"Make sure it is installed or download it from <A href=\"";
  content += kRuntimeDownloadPageUrl;
  content += L"\">";
  content += kRuntimeDownloadPageUrl;
  content += L"</A>\n\n";
  content +=
      L"You may have it installed on another user account, but it is not available for this "
      L"one.\n";
  return content;
}

HRESULT CALLBACK onDialogNotification(HWND, UINT notification, WPARAM, LPARAM lParam, LONG_PTR) {
  if (notification == TDN_HYPERLINK_CLICKED) {
    // For this notification lParam carries the link's target text, which is the address
    // dialogContent put in the anchor.
    ShellExecuteW(nullptr, L"open", reinterpret_cast<const wchar_t*>(lParam), nullptr, nullptr,
                  SW_SHOWNORMAL);
  }
  // S_OK for every notification keeps the dialog open after a link click.
  return S_OK;
}

}  // namespace

void showMissingRuntimeDialog() {
  const std::wstring content = dialogContent();
  TASKDIALOGCONFIG config{};
  config.cbSize = sizeof(config);
  // Without the hyperlink flag the anchor would show as plain text and no click would be reported.
  config.dwFlags = TDF_ENABLE_HYPERLINKS | TDF_ALLOW_DIALOG_CANCELLATION;
  config.dwCommonButtons = TDCBF_OK_BUTTON;
  config.pszWindowTitle = L"Error";
  config.pszMainIcon = TD_ERROR_ICON;
  // The config only borrows this pointer, so `content` has to live until TaskDialogIndirect
  // returns.
  config.pszContent = content.c_str();
  config.pfCallback = onDialogNotification;
  TaskDialogIndirect(&config, nullptr, nullptr, nullptr);
}

}  // namespace trellis::win32
