// The Win32 side of one window: its class, styles, size and place from WindowSettings at the
// monitor's scale, its size bounds, and its icon. The entry point makes the process per-monitor
// DPI aware where the system can (in code: the manifest declares no awareness), so every figure
// here is in physical pixels; where it cannot, the scale is 1 and the system scales the window.
#pragma once

#include <windows.h>

#include <memory>
#include <optional>
#include <string>
#include <type_traits>

#include "trellis/settings.hpp"

namespace trellis::win32 {

struct WindowDestroyer {
  void operator()(HWND window) const { DestroyWindow(window); }
};
using WindowHandle = std::unique_ptr<std::remove_pointer_t<HWND>, WindowDestroyer>;

struct IconDestroyer {
  void operator()(HICON icon) const { DestroyIcon(icon); }
};
using IconHandle = std::unique_ptr<std::remove_pointer_t<HICON>, IconDestroyer>;

struct WindowStyle {
  DWORD style;
  DWORD exStyle;
};
WindowStyle windowStyle(const WindowSettings& settings);

// The primary monitor's work area and its scale (dots per inch / 96).
struct PrimaryMonitor {
  RECT workArea;
  UINT dpi;
};
PrimaryMonitor primaryMonitor();

// The outer rectangle for a new window: its client area `width` x `height` logical pixels at
// the primary monitor's scale; at `x`/`y` when both are given, else centred on the work area when
// `center` is set; nothing when the system may choose the place.
struct InitialPlacement {
  SIZE outer;
  std::optional<POINT> position;
};
InitialPlacement initialPlacement(const WindowSettings& settings, const WindowStyle& style,
                                  const PrimaryMonitor& monitor);

// The outer size that gives a client area of `logicalWidth` x `logicalHeight` at `dpi`.
SIZE outerSizeFor(double logicalWidth, double logicalHeight, const WindowStyle& style, UINT dpi);

// Fills the bounds of WM_GETMINMAXINFO from the settings' client-area limits at `dpi`.
void applySizeLimits(const WindowSettings& settings, const WindowStyle& style, UINT dpi,
                     MINMAXINFO& info);

// A colour icon from straight-alpha RGBA pixels; null for an empty or short image.
IconHandle iconFromImage(const Image& image);

}  // namespace trellis::win32
