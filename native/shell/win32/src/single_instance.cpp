/*
 * Lets the first process that claims an id carry on, and makes later ones bring its window forward
 * instead. They share a named mapping of one LONG holding the first one's process id; a later
 * claim reads it, searches the top-level windows for that process and activates the match. The
 * first claim's result takes over the mapping's handle, because the name lasts only while
 * something holds it open.
 */
#include "trellis/win32/single_instance.hpp"

#include <string>

#include "trellis/win32/text.hpp"

namespace trellis::win32 {
namespace {

struct ViewUnmapper {
  void operator()(void* view) const { UnmapViewOfFile(view); }
};

struct WindowSearch {
  DWORD processId;
  HWND found = nullptr;
};

BOOL CALLBACK checkWindow(HWND window, LPARAM searchAddress) {
  auto& search = *reinterpret_cast<WindowSearch*>(searchAddress);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  // Owned windows, such as dialogs, are passed over: TRUE moves on to the next window, FALSE ends
  // the search.
  if (owner != search.processId || GetWindow(window, GW_OWNER)) return TRUE;
  if (!IsWindowVisible(window) && !IsIconic(window)) return TRUE;
  search.found = window;
  return FALSE;
}

void bringForward(DWORD processId) {
  AllowSetForegroundWindow(processId);
  HWND window = instanceWindow(processId);
  // Still starting: its window shows on its own once made.
  if (!window) return;
  if (IsIconic(window)) ShowWindow(window, SW_RESTORE);
  SetForegroundWindow(window);
}

}  // namespace

HWND instanceWindow(DWORD processId) {
  WindowSearch search{processId, nullptr};
  EnumWindows(checkWindow, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

Expected<SingleInstance> SingleInstance::claim(std::string_view appId) {
  const std::wstring name = L"Local\\" + widen(appId);
  Handle marker(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(LONG),
                                   name.c_str()));
  // Read before any other call can overwrite it: a successful creation also sets it, to
  // ERROR_ALREADY_EXISTS when the name was taken.
  const DWORD created = GetLastError();
  if (!marker) {
    return Error{"cannot create " + narrow(name) + ": " + systemErrorText(created)};
  }
  const std::unique_ptr<void, ViewUnmapper> view(
      MapViewOfFile(marker.get(), FILE_MAP_ALL_ACCESS, 0, 0, sizeof(LONG)));
  if (!view) return Error{"cannot read " + narrow(name) + ": " + systemErrorText(GetLastError())};
  auto* processId = static_cast<volatile LONG*>(view.get());

  if (created != ERROR_ALREADY_EXISTS) {
    InterlockedExchange(processId, static_cast<LONG>(GetCurrentProcessId()));
    return SingleInstance(std::move(marker), false);
  }
  // Zero while the first instance is between creating the object and writing its id.
  if (const LONG running = InterlockedCompareExchange(processId, 0, 0)) {
    bringForward(static_cast<DWORD>(running));
  }
  return SingleInstance(nullptr, true);
}

}  // namespace trellis::win32
