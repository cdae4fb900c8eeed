// A second launch handing over to a running instance whose window is minimised and behind
// another: run under Wine with a display, since windows are really made and focused.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "trellis/win32/single_instance.hpp"

namespace trellis::win32 {
namespace {

// The second launch, run as its own process by the test below: a claim that finds the running
// instance named in the environment.
constexpr wchar_t kHandOverVariable[] = L"TRELLIS_TEST_HAND_OVER_ID";

TEST(SingleInstanceSecondLaunch, HandsOver) {
  wchar_t id[128] = {};
  if (GetEnvironmentVariableW(kHandOverVariable, id, 128) == 0) {
    GTEST_SKIP() << "run by ASecondLaunchRestoresAndFocusesTheRunningWindow";
  }
  const std::wstring wide(id);
  Expected<SingleInstance> claimed = SingleInstance::claim(std::string(wide.begin(), wide.end()));
  ASSERT_TRUE(claimed) << claimed.error().message;
  EXPECT_TRUE(claimed->handedOver());
}

struct WindowCloser {
  void operator()(HWND window) const { DestroyWindow(window); }
};
using Window = std::unique_ptr<std::remove_pointer_t<HWND>, WindowCloser>;

Window makeWindow(const wchar_t* title, DWORD style, HWND owner = nullptr) {
  return Window(CreateWindowExW(0, L"STATIC", title, style, 100, 100, 400, 300, owner, nullptr,
                                GetModuleHandleW(nullptr), nullptr));
}

// Runs this test program again as the second launch and keeps this thread's windows answering
// while it works, as the running program's loop would.
DWORD runSecondLaunch(const std::string& id) {
  wchar_t self[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring commandLine =
      L"\"" + std::wstring(self) + L"\" --gtest_filter=SingleInstanceSecondLaunch.HandsOver";
  SetEnvironmentVariableW(kHandOverVariable, std::wstring(id.begin(), id.end()).c_str());
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process{};
  const BOOL started = CreateProcessW(self, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                                      nullptr, &startup, &process);
  SetEnvironmentVariableW(kHandOverVariable, nullptr);
  if (!started) return static_cast<DWORD>(-1);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (MsgWaitForMultipleObjects(1, &process.hProcess, FALSE, 100, QS_ALLINPUT) !=
             WAIT_OBJECT_0 &&
         std::chrono::steady_clock::now() < deadline) {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
  }
  DWORD status = static_cast<DWORD>(-1);
  GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return status;
}

void pumpMessagesFor(std::chrono::milliseconds duration) {
  const auto until = std::chrono::steady_clock::now() + duration;
  while (std::chrono::steady_clock::now() < until) {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    Sleep(10);
  }
}

TEST(SingleInstance, ASecondLaunchRestoresAndFocusesTheRunningWindow) {
  const std::string id = "io.vireon.test-hand-over-" + std::to_string(GetCurrentProcessId());
  Expected<SingleInstance> first = SingleInstance::claim(id);
  ASSERT_TRUE(first) << first.error().message;

  // The running program's window behind another one, first minimised, then only covered. The
  // other window is owned (by a hidden window), so it is never taken for the program's window.
  for (const bool minimised : {true, false}) {
    SCOPED_TRACE(minimised ? "minimised" : "behind another window");
    const Window window = makeWindow(L"running instance", WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    const Window hiddenOwner = makeWindow(L"owner", WS_OVERLAPPEDWINDOW);
    const Window other =
        makeWindow(L"other window", WS_OVERLAPPEDWINDOW | WS_VISIBLE, hiddenOwner.get());
    ASSERT_TRUE(window && hiddenOwner && other);
    if (minimised) ShowWindow(window.get(), SW_MINIMIZE);
    SetForegroundWindow(other.get());
    pumpMessagesFor(std::chrono::milliseconds(300));
    ASSERT_EQ(IsIconic(window.get()) != FALSE, minimised);
    ASSERT_EQ(GetForegroundWindow(), other.get());
    ASSERT_EQ(instanceWindow(GetCurrentProcessId()), window.get());

    EXPECT_EQ(runSecondLaunch(id), 0u);
    pumpMessagesFor(std::chrono::milliseconds(500));
    EXPECT_FALSE(IsIconic(window.get())) << "still minimised";
    EXPECT_EQ(GetForegroundWindow(), window.get()) << "not in the foreground";
  }
}

}  // namespace
}  // namespace trellis::win32
