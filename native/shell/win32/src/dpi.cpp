/*
 * Looks up the DPI functions at run time, since older Windows versions lack some of them, and
 * answers scale questions through the resulting table. The table is filled once, on first use, and
 * the helpers take it as a parameter. A null entry is allowed: the helpers then fall back to 96
 * DPI, to the older frame function or to reporting the process as unaware.
 */
#include "dpi.hpp"

namespace trellis::win32 {
namespace {

template <class Function>
void find(Function& slot, HMODULE library, const char* name) {
  if (!library) return;
  // The cast from FARPROC is how every exported function is reached.
  slot = reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(library, name)));
}

DpiFunctions lookUp() {
  DpiFunctions functions;
  // This takes no reference, and needs none: user32 is already loaded through this file's direct
  // imports.
  HMODULE user32 = GetModuleHandleW(L"user32.dll");
  find(functions.setProcessDpiAwarenessContext, user32, "SetProcessDpiAwarenessContext");
  find(functions.getThreadDpiAwarenessContext, user32, "GetThreadDpiAwarenessContext");
  find(functions.getAwarenessFromDpiAwarenessContext, user32,
       "GetAwarenessFromDpiAwarenessContext");
  find(functions.getDpiForWindow, user32, "GetDpiForWindow");
  find(functions.adjustWindowRectExForDpi, user32, "AdjustWindowRectExForDpi");
  // Kept loaded for the life of the process, as an import would be.
  find(functions.getDpiForMonitor,
       LoadLibraryExW(L"shcore.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32), "GetDpiForMonitor");
  return functions;
}

}  // namespace

const DpiFunctions& systemDpiFunctions() {
  static const DpiFunctions functions = lookUp();
  return functions;
}

DpiAwareness becomeDpiAware(const DpiFunctions& functions) {
  if (!functions.setProcessDpiAwarenessContext) return DpiAwareness::Unaware;
  // The better mode goes first: a Windows version that has the function but not V2 refuses it, and
  // the plain per-monitor mode is tried next.
  if (functions.setProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2)) {
    return DpiAwareness::PerMonitorV2;
  }
  if (functions.setProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE)) {
    return DpiAwareness::PerMonitor;
  }
  // Refused: the awareness was set already, by the manifest or an earlier call. The frame maths
  // ask each window's and monitor's scale, so they hold whatever it is.
  if (!functions.getThreadDpiAwarenessContext || !functions.getAwarenessFromDpiAwarenessContext) {
    return DpiAwareness::Unaware;
  }
  switch (functions.getAwarenessFromDpiAwarenessContext(functions.getThreadDpiAwarenessContext())) {
    // This query does not tell V2 apart, so a process that was already V2 is reported as
    // PerMonitor.
    case DPI_AWARENESS_PER_MONITOR_AWARE:
      return DpiAwareness::PerMonitor;
    case DPI_AWARENESS_SYSTEM_AWARE:
      return DpiAwareness::System;
    default:
      return DpiAwareness::Unaware;
  }
}

UINT dpiOfWindow(HWND window, const DpiFunctions& functions) {
  if (!functions.getDpiForWindow) return USER_DEFAULT_SCREEN_DPI;
  const UINT dpi = functions.getDpiForWindow(window);
  // Zero means the window handle was invalid.
  return dpi ? dpi : USER_DEFAULT_SCREEN_DPI;
}

UINT systemDpi() {
  HDC screen = GetDC(nullptr);
  if (!screen) return USER_DEFAULT_SCREEN_DPI;
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  return dpi > 0 ? static_cast<UINT>(dpi) : USER_DEFAULT_SCREEN_DPI;
}

UINT dpiOfMonitor(HMONITOR monitor, const DpiFunctions& functions) {
  UINT dpiX = USER_DEFAULT_SCREEN_DPI;
  UINT dpiY = USER_DEFAULT_SCREEN_DPI;
  if (!functions.getDpiForMonitor ||
      FAILED(functions.getDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &dpiX, &dpiY))) {
    return USER_DEFAULT_SCREEN_DPI;
  }
  // For the effective DPI both axes are equal, so one stands for both.
  return dpiX;
}

// Grows `rect` from client area to whole window, in place. The FALSE means no menu bar is counted,
// so a window with one needs its height added separately.
void adjustWindowRectForDpi(RECT& rect, DWORD style, DWORD exStyle, UINT dpi,
                            const DpiFunctions& functions) {
  if (functions.adjustWindowRectExForDpi) {
    functions.adjustWindowRectExForDpi(&rect, style, FALSE, exStyle, dpi);
  } else {
    // Here `dpi` goes unused and the frame has the system's scale.
    AdjustWindowRectEx(&rect, style, FALSE, exStyle);
  }
}

}  // namespace trellis::win32
