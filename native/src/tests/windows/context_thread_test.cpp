// The program's context thread as Windows sees it: its stack reservation and its name.
#include "context_thread.hpp"

#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "trellis/win32/text.hpp"

namespace vireon {
namespace {

struct LocalFreeDeleter {
  void operator()(wchar_t* text) const { LocalFree(text); }
};

// GetThreadDescription is looked up like SetThreadDescription is, for the same reason.
std::optional<std::wstring> currentThreadDescription() {
  using GetThreadDescriptionFn = HRESULT(WINAPI*)(HANDLE, PWSTR*);
  const auto get = reinterpret_cast<GetThreadDescriptionFn>(reinterpret_cast<void (*)()>(
      GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetThreadDescription")));
  if (get == nullptr) return std::nullopt;
  wchar_t* raw = nullptr;
  // Wine answers with a success code other than S_OK.
  if (!SUCCEEDED(get(GetCurrentThread(), &raw))) return std::nullopt;
  const std::unique_ptr<wchar_t, LocalFreeDeleter> text(raw);
  return std::wstring(raw);
}

TEST(ContextThread, RunsTheBodyOnAnotherThreadAndWaitsForIt) {
  const DWORD caller = GetCurrentThreadId();
  DWORD ranOn = caller;
  bool finished = false;
  const trellis::Expected<void> ran = runOnContextThread([&] {
    Sleep(50);  // the caller must still be waiting when this ends
    ranOn = GetCurrentThreadId();
    finished = true;
  });
  ASSERT_TRUE(ran) << ran.error().message;
  EXPECT_TRUE(finished);
  EXPECT_NE(ranOn, caller);
}

TEST(ContextThread, ReservesEightMebibytesOfStack) {
  ULONG_PTR low = 0;
  ULONG_PTR high = 0;
  ASSERT_TRUE(runOnContextThread([&] { GetCurrentThreadStackLimits(&low, &high); }));
  EXPECT_EQ(high - low, 8u * 1024 * 1024);
}

TEST(ContextThread, UsesTheStackItReserves) {
  // Deeper than the main thread's 1 MiB would allow, well inside the 8 MiB reservation.
  bool survived = false;
  ASSERT_TRUE(runOnContextThread([&] {
    volatile char block[4 * 1024 * 1024];
    block[0] = 1;
    block[sizeof(block) - 1] = 1;
    survived = block[0] == block[sizeof(block) - 1];
  }));
  EXPECT_TRUE(survived);
}

TEST(ContextThread, CarriesItsFullName) {
  std::optional<std::wstring> name;
  ASSERT_TRUE(runOnContextThread([&] { name = currentThreadDescription(); }));
  ASSERT_TRUE(name.has_value()) << "the system keeps no thread descriptions";
  EXPECT_EQ(trellis::narrow(*name), "vireon-generated-context-creator");
  EXPECT_EQ(name->size(), 32u);
}

}  // namespace
}  // namespace vireon
