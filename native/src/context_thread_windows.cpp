// Windows: the stack size is passed as a reservation, so the 8 MiB are address space committed
// as the thread grows, the same way the executable's own 1 MiB main-thread stack is.
#include <windows.h>

#include <string>

#include "context_thread.hpp"
#include "trellis/utf16.hpp"
#include "trellis/win32/text.hpp"
#include "trellis/windows_handles.hpp"

namespace vireon {
namespace {

trellis::Error osError(DWORD code) {
  return trellis::Error{trellis::win32::systemErrorText(code) + " (os error " +
                        std::to_string(code) + ")"};
}

// SetThreadDescription exists from Windows 10 1607 on and is not declared by every SDK, so it is
// looked up when needed: the program still starts where it is missing, just with an unnamed
// thread.
void nameCurrentThread() {
  using SetThreadDescriptionFn = HRESULT(WINAPI*)(HANDLE, PCWSTR);
  const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  if (kernel == nullptr) return;
  const auto setDescription = reinterpret_cast<SetThreadDescriptionFn>(
      reinterpret_cast<void (*)()>(GetProcAddress(kernel, "SetThreadDescription")));
  if (setDescription == nullptr) return;
  const std::wstring name = trellis::widen(kContextThreadName);
  setDescription(GetCurrentThread(), name.c_str());
}

DWORD WINAPI threadMain(LPVOID body) {
  nameCurrentThread();
  (*static_cast<std::function<void()>*>(body))();
  return 0;
}

}  // namespace

trellis::Expected<void> runOnContextThread(std::function<void()> body) {
  HANDLE raw = CreateThread(nullptr, kContextThreadStackBytes, threadMain, &body,
                            STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (raw == nullptr) return osError(GetLastError());
  const trellis::UniqueHandle thread(raw);
  if (WaitForSingleObject(thread.get(), INFINITE) == WAIT_FAILED) return osError(GetLastError());
  return {};
}

}  // namespace vireon
