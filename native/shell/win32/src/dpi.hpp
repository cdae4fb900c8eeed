// The system's DPI functions that not every Windows the program starts on has (they came with
// Windows 10 version 1607 and 8.1), looked up at run time so that the program's image imports none
// of them. Without them the process stays DPI unaware: the system scales its windows, and every
// figure here is at 96 dots per inch.
#pragma once

#include <windows.h>
// After windows.h: MONITOR_DPI_TYPE.
#include <shellscalingapi.h>

#include "trellis/win32/process_setup.hpp"

namespace trellis::win32 {

struct DpiFunctions {
  BOOL(WINAPI* setProcessDpiAwarenessContext)(DPI_AWARENESS_CONTEXT) = nullptr;
  DPI_AWARENESS_CONTEXT(WINAPI* getThreadDpiAwarenessContext)() = nullptr;
  DPI_AWARENESS(WINAPI* getAwarenessFromDpiAwarenessContext)(DPI_AWARENESS_CONTEXT) = nullptr;
  UINT(WINAPI* getDpiForWindow)(HWND) = nullptr;
  BOOL(WINAPI* adjustWindowRectExForDpi)(RECT*, DWORD, BOOL, DWORD, UINT) = nullptr;
  HRESULT(WINAPI* getDpiForMonitor)(HMONITOR, MONITOR_DPI_TYPE, UINT*, UINT*) = nullptr;
};

// What this system has, looked up once.
const DpiFunctions& systemDpiFunctions();

// Per-monitor awareness, version 2 where the system has it. Returns the awareness the process
// has afterwards, which is what counts when a call fails (awareness set already, or too late).
DpiAwareness becomeDpiAware(const DpiFunctions& functions);

UINT dpiOfWindow(HWND window, const DpiFunctions& functions = systemDpiFunctions());
// The DPI the system's metrics (GetSystemMetrics) are given at for this process.
UINT systemDpi();
UINT dpiOfMonitor(HMONITOR monitor, const DpiFunctions& functions = systemDpiFunctions());
// AdjustWindowRectExForDpi, or AdjustWindowRectEx where it is missing (the process is then
// unaware, so the system's metrics are the 96-dpi ones the caller works in).
void adjustWindowRectForDpi(RECT& rect, DWORD style, DWORD exStyle, UINT dpi,
                            const DpiFunctions& functions = systemDpiFunctions());

}  // namespace trellis::win32
