/*
 * Turns window settings in logical pixels into the physical figures Win32 takes. The style comes
 * first, since the frame it implies decides how much larger a window is than its client area.
 * outerSizeFor is where that frame is added, and both the first placement and the size limits go
 * through it. The icon conversion stands apart and shares nothing with the sizing.
 */
#include "window_setup.hpp"

#include "dpi.hpp"

#include <cmath>
#include <vector>

namespace trellis::win32 {
namespace {

// Rounds to the nearest pixel, halves away from zero: 101 logical pixels at 144 dpi are 151.5 and
// become 152, where a plain cast would give 151.
LONG physical(double logical, UINT dpi) {
  return static_cast<LONG>(std::lround(logical * dpi / USER_DEFAULT_SCREEN_DPI));
}

struct BitmapDeleter {
  void operator()(HBITMAP bitmap) const { DeleteObject(bitmap); }
};
using Bitmap = std::unique_ptr<std::remove_pointer_t<HBITMAP>, BitmapDeleter>;

}  // namespace

WindowStyle windowStyle(const WindowSettings& s) {
  DWORD style = s.decorations ? WS_OVERLAPPEDWINDOW : (WS_POPUP | WS_SYSMENU);
  if (!s.resizable) style &= ~static_cast<DWORD>(WS_THICKFRAME);
  // Maximizing is itself a resize, so a window of fixed size loses the box even when `maximizable`
  // is set.
  if (!s.resizable || !s.maximizable) style &= ~static_cast<DWORD>(WS_MAXIMIZEBOX);
  if (!s.minimizable) style &= ~static_cast<DWORD>(WS_MINIMIZEBOX);
  DWORD exStyle = 0;
  if (s.alwaysOnTop) exStyle |= WS_EX_TOPMOST;
  // A tool window has no taskbar button.
  if (s.skipTaskbar) exStyle |= WS_EX_TOOLWINDOW;
  return {style, exStyle};
}

PrimaryMonitor primaryMonitor() {
  HMONITOR monitor = MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
  MONITORINFO info{};
  // GetMonitorInfoW fails unless the structure's size is filled in before the call.
  info.cbSize = sizeof(info);
  GetMonitorInfoW(monitor, &info);
  return {info.rcWork, dpiOfMonitor(monitor)};
}

SIZE outerSizeFor(double logicalWidth, double logicalHeight, const WindowStyle& style, UINT dpi) {
  RECT rect{0, 0, physical(logicalWidth, dpi), physical(logicalHeight, dpi)};
  adjustWindowRectForDpi(rect, style.style, style.exStyle, dpi);
  return {rect.right - rect.left, rect.bottom - rect.top};
}

InitialPlacement initialPlacement(const WindowSettings& s, const WindowStyle& style,
                                  const PrimaryMonitor& monitor) {
  InitialPlacement placement{outerSizeFor(s.width, s.height, style, monitor.dpi), std::nullopt};
  // One coordinate alone is ignored: the window is then centred or left to the system, as if
  // neither were given.
  if (s.x && s.y) {
    placement.position = POINT{physical(*s.x, monitor.dpi), physical(*s.y, monitor.dpi)};
  } else if (s.center) {
    const RECT& work = monitor.workArea;
    // The work area need not start at zero. With a taskbar on the left it may run from 60 to 1920;
    // an outer width of 1300 then gives 60 + (1860 - 1300) / 2 = 340.
    placement.position = POINT{work.left + (work.right - work.left - placement.outer.cx) / 2,
                               work.top + (work.bottom - work.top - placement.outer.cy) / 2};
  }
  return placement;
}

void applySizeLimits(const WindowSettings& s, const WindowStyle& style, UINT dpi,
                     MINMAXINFO& info) {
  if (s.minWidth || s.minHeight) {
    // A missing side keeps the system's own minimum.
    const SIZE least = outerSizeFor(s.minWidth.value_or(0), s.minHeight.value_or(0), style, dpi);
    if (s.minWidth) info.ptMinTrackSize.x = least.cx;
    if (s.minHeight) info.ptMinTrackSize.y = least.cy;
  }
  if (s.maxWidth || s.maxHeight) {
    // An unset side goes in as 0 only to complete the call; its result is just the frame and is
    // not copied below.
    const SIZE most = outerSizeFor(s.maxWidth.value_or(0), s.maxHeight.value_or(0), style, dpi);
    if (s.maxWidth) info.ptMaxTrackSize.x = most.cx;
    if (s.maxHeight) info.ptMaxTrackSize.y = most.cy;
  }
}

IconHandle iconFromImage(const Image& image) {
  const std::size_t pixels = std::size_t{image.width} * image.height;
  // Checked before any pixel is read, because the loop below trusts the dimensions. Bytes beyond
  // width * height * 4 are ignored.
  if (pixels == 0 || image.rgba.size() < pixels * 4) return nullptr;
  BITMAPV5HEADER header{};
  header.bV5Size = sizeof(header);
  header.bV5Width = static_cast<LONG>(image.width);
  header.bV5Height = -static_cast<LONG>(image.height);  // rows top to bottom
  header.bV5Planes = 1;
  header.bV5BitCount = 32;
  header.bV5Compression = BI_BITFIELDS;
  header.bV5RedMask = 0x00FF0000;
  header.bV5GreenMask = 0x0000FF00;
  header.bV5BlueMask = 0x000000FF;
  header.bV5AlphaMask = 0xFF000000;
  void* bits = nullptr;
  HDC screen = GetDC(nullptr);
  Bitmap color(CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS,
                                &bits, nullptr, 0));
  ReleaseDC(nullptr, screen);
  if (!color || !bits) return nullptr;
  auto* out = static_cast<std::uint8_t*>(bits);
  // Rows of 32-bit pixels need no padding, so one index runs through the whole image. Red and blue
  // change places to fit the masks above: the bytes FF 00 00 FF, opaque red, are stored as 00 00
  // FF FF and read as 0xFFFF0000.
  for (std::size_t i = 0; i < pixels; ++i) {
    out[i * 4 + 0] = image.rgba[i * 4 + 2];
    out[i * 4 + 1] = image.rgba[i * 4 + 1];
    out[i * 4 + 2] = image.rgba[i * 4 + 0];
    out[i * 4 + 3] = image.rgba[i * 4 + 3];
  }
  // With a colour bitmap that has alpha, the mask is not used but must exist.
  const std::vector<std::uint8_t> maskBits((image.width + 15) / 16 * 2 * image.height, 0);
  Bitmap mask(CreateBitmap(static_cast<int>(image.width), static_cast<int>(image.height), 1, 1,
                           maskBits.data()));
  ICONINFO info{};
  info.fIcon = TRUE;
  info.hbmColor = color.get();
  info.hbmMask = mask.get();
  // The system copies both bitmaps into the icon, so they can be deleted on return while the
  // caller owns the icon alone.
  return IconHandle(CreateIconIndirect(&info));
}

}  // namespace trellis::win32
