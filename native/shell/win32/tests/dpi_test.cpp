// The DPI calls the program looks up at run time: on a Windows without them it stays unaware with
// every figure at one scale, and when the system refuses the awareness it asks, the awareness the
// process has is what it reports.
#include "dpi.hpp"

#include <gtest/gtest.h>

namespace trellis::win32 {
namespace {

TEST(Dpi, TheSystemsCallsAreFoundByTheirNames) {
  const DpiFunctions& system = systemDpiFunctions();
  EXPECT_NE(system.setProcessDpiAwarenessContext, nullptr);
  EXPECT_NE(system.getThreadDpiAwarenessContext, nullptr);
  EXPECT_NE(system.getAwarenessFromDpiAwarenessContext, nullptr);
  EXPECT_NE(system.getDpiForWindow, nullptr);
  EXPECT_NE(system.adjustWindowRectExForDpi, nullptr);
  EXPECT_NE(system.getDpiForMonitor, nullptr);
}

TEST(Dpi, WithoutTheNewerCallsTheProcessStaysUnawareAtOneScale) {
  const DpiFunctions none;
  EXPECT_EQ(becomeDpiAware(none), DpiAwareness::Unaware);
  EXPECT_EQ(dpiOfWindow(GetDesktopWindow(), none), USER_DEFAULT_SCREEN_DPI);
  EXPECT_EQ(dpiOfMonitor(MonitorFromPoint({0, 0}, MONITOR_DEFAULTTOPRIMARY), none),
            USER_DEFAULT_SCREEN_DPI);
  // The frame is the system's own at its (unaware) metrics, whatever scale is asked for.
  const DWORD style = WS_OVERLAPPEDWINDOW;
  RECT expected{0, 0, 1280, 800};
  AdjustWindowRectEx(&expected, style, FALSE, 0);
  for (const UINT dpi : {96u, 144u}) {
    RECT rect{0, 0, 1280, 800};
    adjustWindowRectForDpi(rect, style, 0, dpi, none);
    EXPECT_TRUE(EqualRect(&rect, &expected)) << dpi;
  }
}

// What the system answers to each request, and what the process then is.
struct Answers {
  bool v2 = false;
  bool v1 = false;
  DPI_AWARENESS has = DPI_AWARENESS_UNAWARE;
};
Answers answers;

TEST(Dpi, TheAwarenessReportedIsTheOneTheProcessGot) {
  DpiFunctions fake;
  fake.setProcessDpiAwarenessContext = [](DPI_AWARENESS_CONTEXT context) -> BOOL {
    return context == DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2 ? answers.v2 : answers.v1;
  };
  fake.getThreadDpiAwarenessContext = []() -> DPI_AWARENESS_CONTEXT {
    return DPI_AWARENESS_CONTEXT_UNAWARE;
  };
  fake.getAwarenessFromDpiAwarenessContext = [](DPI_AWARENESS_CONTEXT) { return answers.has; };
  struct Case {
    Answers answers;
    DpiAwareness expected;
  };
  for (const Case& c : {
           Case{{true, true, DPI_AWARENESS_UNAWARE}, DpiAwareness::PerMonitorV2},
           Case{{false, true, DPI_AWARENESS_UNAWARE}, DpiAwareness::PerMonitor},
           // Both refused: set before (by a manifest, or too late), and the process says what.
           Case{{false, false, DPI_AWARENESS_SYSTEM_AWARE}, DpiAwareness::System},
           Case{{false, false, DPI_AWARENESS_PER_MONITOR_AWARE}, DpiAwareness::PerMonitor},
           Case{{false, false, DPI_AWARENESS_UNAWARE}, DpiAwareness::Unaware},
       }) {
    answers = c.answers;
    EXPECT_EQ(becomeDpiAware(fake), c.expected)
        << c.answers.v2 << c.answers.v1 << static_cast<int>(c.answers.has);
  }
}

}  // namespace
}  // namespace trellis::win32
