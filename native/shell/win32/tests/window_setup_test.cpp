// Size, place and limits of a new window from its settings at a monitor's scale, and the icon
// made from the context's pixels. Checked against relations a user would see (the client area,
// the centre of the work area, only the sides that have limits), not against the formulas.
#include "window_setup.hpp"

#include <gtest/gtest.h>

#include <array>

namespace trellis::win32 {
namespace {

// Common starting point for the tests. The limits test overwrites all four limits, so the minimums
// here don't reach its cases.
WindowSettings mainWindow() {
  WindowSettings s;
  s.label = "main";
  s.width = 1280;
  s.height = 800;
  s.minWidth = 900;
  s.minHeight = 600;
  s.center = true;
  return s;
}

// The client area a window of outer size `outer` has with `style` at `dpi`.
SIZE clientOf(SIZE outer, const WindowStyle& style, UINT dpi) {
  // An empty rectangle grows by exactly the frame: left and top go negative, right and bottom
  // positive. Its final width and height are therefore what the frame adds on both sides together.
  RECT frame{0, 0, 0, 0};
  AdjustWindowRectExForDpi(&frame, style.style, FALSE, style.exStyle, dpi);
  return {outer.cx - (frame.right - frame.left), outer.cy - (frame.bottom - frame.top)};
}

TEST(WindowFrame, ClientAreaIsTheLogicalSizeAtTheMonitorsScaleAndCentredOnItsWorkArea) {
  const WindowSettings s = mainWindow();
  const WindowStyle style = windowStyle(s);
  struct Case {
    UINT dpi;
    SIZE client;
  };
  // The scale is dpi / 96: 144 gives 1.5, so 1280x800 becomes 1920x1200; 120 gives 1.25, so
  // 1600x1000.
  for (const Case& c : {Case{96, {1280, 800}}, Case{144, {1920, 1200}}, Case{120, {1600, 1000}}}) {
    SCOPED_TRACE(c.dpi);
    // The work area starts at y = 40, so its vertical centre is (40 + 1400) / 2 = 720. Centring by
    // height alone would give 680 and fail below.
    const PrimaryMonitor monitor{{0, 40, 2560, 1400}, c.dpi};
    const InitialPlacement placement = initialPlacement(s, style, monitor);
    const SIZE client = clientOf(placement.outer, style, c.dpi);
    EXPECT_EQ(client.cx, c.client.cx);
    EXPECT_EQ(client.cy, c.client.cy);
    ASSERT_TRUE(placement.position);
    // One pixel of tolerance, since the space left over may be odd and cannot be halved exactly.
    EXPECT_NEAR(placement.position->x + placement.outer.cx / 2.0, 1280, 1);
    EXPECT_NEAR(placement.position->y + placement.outer.cy / 2.0, 720, 1);
  }
}

TEST(WindowFrame, PlaceComesFromBothCoordinatesOrFromCentringOrFromTheSystem) {
  const PrimaryMonitor monitor{{0, 0, 1920, 1040}, 144};
  WindowSettings s = mainWindow();
  s.x = 10;
  s.y = 20;
  auto placement = initialPlacement(s, windowStyle(s), monitor);
  ASSERT_TRUE(placement.position);
  // Positions scale like sizes: 10 and 20 at 1.5 are 15 and 30. Centring is still on here, so a
  // full pair of coordinates has to win over it.
  EXPECT_EQ(placement.position->x, 15);
  EXPECT_EQ(placement.position->y, 30);

  s.y.reset();  // one coordinate alone places nothing: centred instead
  placement = initialPlacement(s, windowStyle(s), monitor);
  ASSERT_TRUE(placement.position);
  EXPECT_NEAR(placement.position->x + placement.outer.cx / 2.0, 960, 1);

  // Only x remains set now, which is neither a pair nor a request to centre.
  s.center = false;
  EXPECT_FALSE(initialPlacement(s, windowStyle(s), monitor).position);
}

TEST(WindowFrame, LimitsBoundOnlyTheSidesThatHaveThem) {
  // Stands for the value already in the structure, which a side without a limit must keep.
  constexpr LONG kUntouched = 7;
  struct Case {
    const char* name;
    std::optional<double> minWidth, minHeight, maxWidth, maxHeight;
    bool minX, minY, maxX, maxY;
  };
  for (const Case& c : {Case{"both minimums", 900, 600, {}, {}, true, true, false, false},
                        Case{"width only", 900, {}, {}, {}, true, false, false, false},
                        Case{"maximum height", {}, {}, {}, 700, false, false, false, true},
                        Case{"none", {}, {}, {}, {}, false, false, false, false}}) {
    SCOPED_TRACE(c.name);
    WindowSettings s = mainWindow();
    s.minWidth = c.minWidth;
    s.minHeight = c.minHeight;
    s.maxWidth = c.maxWidth;
    s.maxHeight = c.maxHeight;
    const WindowStyle style = windowStyle(s);
    MINMAXINFO info{};
    info.ptMinTrackSize = info.ptMaxTrackSize = {kUntouched, kUntouched};
    applySizeLimits(s, style, 144, info);
    // Track sizes are outer sizes, so the frame comes off before comparing with the scaled limit.
    // For a side without a limit the result means nothing, and the raw field is compared instead.
    const SIZE minimum = clientOf({info.ptMinTrackSize.x, info.ptMinTrackSize.y}, style, 144);
    const SIZE maximum = clientOf({info.ptMaxTrackSize.x, info.ptMaxTrackSize.y}, style, 144);
    // At 1.5 the limits 900 and 600 become 1350 and 900, and the maximum height 700 becomes 1050.
    EXPECT_EQ(c.minX ? minimum.cx : info.ptMinTrackSize.x, c.minX ? 1350 : kUntouched);
    EXPECT_EQ(c.minY ? minimum.cy : info.ptMinTrackSize.y, c.minY ? 900 : kUntouched);
    // None of the cases sets a maximum width, so this side stays untouched throughout.
    EXPECT_EQ(c.maxX ? maximum.cx : info.ptMaxTrackSize.x, kUntouched);
    EXPECT_EQ(c.maxY ? maximum.cy : info.ptMaxTrackSize.y, c.maxY ? 1050 : kUntouched);
  }
}

TEST(WindowFrame, StylesFollowTheFlags) {
  WindowSettings s = mainWindow();
  WindowStyle style = windowStyle(s);
  // The style is a group of bits; comparing the masked value requires all of them, not just one.
  EXPECT_EQ(style.style & WS_OVERLAPPEDWINDOW, static_cast<DWORD>(WS_OVERLAPPEDWINDOW));
  s.resizable = false;
  s.minimizable = false;
  s.alwaysOnTop = true;
  s.skipTaskbar = true;
  style = windowStyle(s);
  EXPECT_FALSE(style.style & WS_THICKFRAME);
  EXPECT_FALSE(style.style & WS_MAXIMIZEBOX);
  EXPECT_FALSE(style.style & WS_MINIMIZEBOX);
  EXPECT_TRUE(style.style & WS_CAPTION);
  EXPECT_TRUE(style.exStyle & WS_EX_TOPMOST);
  EXPECT_TRUE(style.exStyle & WS_EX_TOOLWINDOW);
  s.decorations = false;
  // WS_CAPTION is two bits, WS_BORDER and WS_DLGFRAME, and both must be clear.
  EXPECT_FALSE(windowStyle(s).style & WS_CAPTION);
}

TEST(WindowFrame, IconCarriesThePixelsAndNeedsAWholeImage) {
  // 2x1: opaque red, half-transparent blue.
  const std::array<std::uint8_t, 8> rgba{255, 0, 0, 255, 0, 0, 255, 128};
  IconHandle icon = iconFromImage(Image{2, 1, rgba});
  ASSERT_TRUE(icon);
  ICONINFO info{};
  // GetIconInfo creates new bitmaps for colour and mask that the caller owns, hence the two
  // DeleteObject calls below.
  ASSERT_TRUE(GetIconInfo(icon.get(), &info));
  BITMAPINFO format{};
  format.bmiHeader.biSize = sizeof(format.bmiHeader);
  format.bmiHeader.biWidth = 2;
  // A negative height asks for rows from the top down.
  format.bmiHeader.biHeight = -1;
  format.bmiHeader.biPlanes = 1;
  format.bmiHeader.biBitCount = 32;
  format.bmiHeader.biCompression = BI_RGB;
  std::array<std::uint8_t, 8> bgra{};
  HDC screen = GetDC(nullptr);
  EXPECT_EQ(GetDIBits(screen, info.hbmColor, 0, 1, bgra.data(), &format, DIB_RGB_COLORS), 1);
  ReleaseDC(nullptr, screen);
  DeleteObject(info.hbmColor);
  DeleteObject(info.hbmMask);
  // Windows stores blue first, so red and blue trade places. The second pixel keeps blue at 255
  // beside alpha 128: colours are not premultiplied.
  EXPECT_EQ(bgra, (std::array<std::uint8_t, 8>{0, 0, 255, 255, 255, 0, 0, 128}));

  EXPECT_FALSE(iconFromImage(Image{2, 2, rgba}));  // four pixels promised, two given
  EXPECT_FALSE(iconFromImage(Image{}));
}

}  // namespace
}  // namespace trellis::win32
