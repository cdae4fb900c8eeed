// What the modules read about windows, web views, monitors and the pointer. The process is
// per-monitor DPI aware where the system has it, so the system reports physical pixels throughout;
// elsewhere it is unaware and every scale is 1.
#include <windows.h>

#include "backend.hpp"
#include "dpi.hpp"
#include "trellis/win32/text.hpp"

namespace trellis::win32 {
namespace {

std::uint32_t extent(LONG from, LONG to) {
  return static_cast<std::uint32_t>(std::max(0L, to - from));
}

double scaleOf(HMONITOR monitor) {
  return static_cast<double>(dpiOfMonitor(monitor)) / USER_DEFAULT_SCREEN_DPI;
}

// Apps follow the user's "app mode" choice; without the value the system is light.
Theme systemTheme() {
  DWORD light = 1;
  DWORD size = sizeof(light);
  RegGetValueW(HKEY_CURRENT_USER,
               L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
               L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &light, &size);
  return light == 0 ? Theme::Dark : Theme::Light;
}

MonitorFacts monitorFacts(HMONITOR monitor) {
  MONITORINFOEXW info{};
  info.cbSize = sizeof(info);
  GetMonitorInfoW(monitor, &info);
  MonitorFacts facts;
  facts.name = narrow(info.szDevice);
  facts.position = {info.rcMonitor.left, info.rcMonitor.top};
  facts.size = {extent(info.rcMonitor.left, info.rcMonitor.right),
                extent(info.rcMonitor.top, info.rcMonitor.bottom)};
  facts.workAreaPosition = {info.rcWork.left, info.rcWork.top};
  facts.workAreaSize = {extent(info.rcWork.left, info.rcWork.right),
                        extent(info.rcWork.top, info.rcWork.bottom)};
  facts.scaleFactor = scaleOf(monitor);
  facts.primary = (info.dwFlags & MONITORINFOF_PRIMARY) != 0;
  return facts;
}

// Full screen as the system itself judges a window: no frame of its own and the whole of its
// monitor covered, whatever made it so. A minimised window is judged by where it comes back to,
// as a window manager keeps the state of a minimised one.
bool isFullscreen(HWND window, LONG_PTR style) {
  if ((style & WS_CAPTION) == WS_CAPTION || (style & WS_THICKFRAME) != 0) return false;
  MONITORINFO monitor{};
  monitor.cbSize = sizeof(monitor);
  if (!GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor)) {
    return false;
  }
  RECT frame{};
  if (IsIconic(window)) {
    WINDOWPLACEMENT placement{};
    placement.length = sizeof(placement);
    if (!GetWindowPlacement(window, &placement)) return false;
    frame = placement.rcNormalPosition;
    // Measured from the work area, except for tool windows.
    if ((GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_TOOLWINDOW) == 0) {
      OffsetRect(&frame, monitor.rcWork.left - monitor.rcMonitor.left,
                 monitor.rcWork.top - monitor.rcMonitor.top);
    }
  } else if (!GetWindowRect(window, &frame)) {
    return false;
  }
  const RECT& area = monitor.rcMonitor;
  return frame.left <= area.left && frame.top <= area.top && frame.right >= area.right &&
         frame.bottom >= area.bottom;
}

}  // namespace

Expected<WindowFacts> Win32Backend::windowFacts(std::string_view label) const {
  WindowHost* host = hosts_.find(label);
  if (!host) return unknownWindow(label);
  HWND window = host->window();
  const WindowSettings& settings = host->settings();
  WindowFacts facts;
  facts.label = host->label();
  const int length = GetWindowTextLengthW(window);
  std::wstring title(static_cast<std::size_t>(std::max(0, length)) + 1, L'\0');
  title.resize(static_cast<std::size_t>(GetWindowTextW(window, title.data(), length + 1)));
  facts.title = narrow(title);

  RECT outer{};
  GetWindowRect(window, &outer);
  RECT client{};
  GetClientRect(window, &client);
  POINT origin{0, 0};
  ClientToScreen(window, &origin);
  facts.outerPosition = {outer.left, outer.top};
  facts.outerSize = {extent(outer.left, outer.right), extent(outer.top, outer.bottom)};
  facts.innerPosition = {origin.x, origin.y};
  facts.innerSize = {extent(client.left, client.right), extent(client.top, client.bottom)};
  facts.scaleFactor = static_cast<double>(dpiOfWindow(window)) / USER_DEFAULT_SCREEN_DPI;

  const LONG_PTR style = GetWindowLongPtrW(window, GWL_STYLE);
  const LONG_PTR exStyle = GetWindowLongPtrW(window, GWL_EXSTYLE);
  facts.focused = GetForegroundWindow() == window;
  facts.maximized = IsZoomed(window);
  facts.minimized = IsIconic(window);
  facts.fullscreen = isFullscreen(window, style);
  facts.decorated = (style & WS_CAPTION) == WS_CAPTION;
  facts.resizable = (style & WS_THICKFRAME) != 0;
  facts.maximizable = (style & WS_MAXIMIZEBOX) != 0;
  facts.minimizable = (style & WS_MINIMIZEBOX) != 0;
  facts.closable = settings.closable;
  facts.visible = IsWindowVisible(window);
  facts.enabled = IsWindowEnabled(window);
  facts.alwaysOnTop = (exStyle & WS_EX_TOPMOST) != 0;
  facts.theme = settings.theme.value_or(systemTheme());
  return facts;
}

std::vector<WebviewFacts> Win32Backend::webviews() const {
  std::vector<WebviewFacts> all;
  for (const std::string& label : windowLabels()) {
    WindowHost* host = hosts_.find(label);
    if (!host->hasView()) continue;
    RECT client{};
    GetClientRect(host->window(), &client);
    // The view fills its window's client area.
    all.push_back({label,
                   label,
                   {0, 0},
                   {extent(client.left, client.right), extent(client.top, client.bottom)}});
  }
  return all;
}

std::vector<MonitorFacts> Win32Backend::monitors() const {
  std::vector<MonitorFacts> all;
  EnumDisplayMonitors(
      nullptr, nullptr,
      [](HMONITOR monitor, HDC, LPRECT, LPARAM data) -> BOOL {
        reinterpret_cast<std::vector<MonitorFacts>*>(data)->push_back(monitorFacts(monitor));
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&all));
  return all;
}

Expected<PhysicalPosition> Win32Backend::cursorPosition() const {
  POINT point{};
  if (!GetCursorPos(&point))
    return Error{"cannot read the pointer position: " + systemErrorText(GetLastError())};
  return PhysicalPosition{point.x, point.y};
}

}  // namespace trellis::win32
