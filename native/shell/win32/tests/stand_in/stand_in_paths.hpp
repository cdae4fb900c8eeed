// Where the build puts the stand-in runtime beside the test programs, and a registry key of the
// test's own to record it in, removed again when the test ends.
#pragma once

#include <windows.h>

#include <filesystem>
#include <functional>
#include <string>

#include "stand_in_probe.hpp"
#include "trellis/win32/runtime_probe.hpp"

namespace trellis::win32::stand_in {

inline std::filesystem::path testFolder() {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  return std::filesystem::path(path).parent_path();
}

// The folder an installer would record: it holds EBWebView\x64\EmbeddedBrowserWebView.dll.
inline std::filesystem::path runtimeFolder() { return testFolder() / L"stand_in_runtime"; }
// Holds the stand-in under the documented loader's name.
inline std::filesystem::path loaderFolder() { return testFolder() / L"stand_in_loader"; }

inline Probe* probeOf(HMODULE module) {
  auto fn =
      reinterpret_cast<ProbeFn>(reinterpret_cast<void*>(GetProcAddress(module, kProbeExport)));
  return fn ? fn() : nullptr;
}

// A key under HKCU that only this process uses; deleted with everything under it at the end.
class TestKey {
 public:
  explicit TestKey(const std::wstring& name)
      : subkey_(L"Software\\TrellisTests\\" + name + L"-" +
                std::to_wstring(GetCurrentProcessId())) {}
  ~TestKey() { RegDeleteTreeW(HKEY_CURRENT_USER, subkey_.c_str()); }
  TestKey(const TestKey&) = delete;
  TestKey& operator=(const TestKey&) = delete;

  void set(const wchar_t* name, const std::wstring& value) {
    RegSetKeyValueW(HKEY_CURRENT_USER, subkey_.c_str(), name, REG_SZ, value.c_str(),
                    static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
  }
  RegistryLocation location() const { return {HKEY_CURRENT_USER, 0, subkey_.c_str()}; }

 private:
  std::wstring subkey_;
};

// Runs the thread's message loop until `done` or `timeoutMs` passes; whether `done` came true.
inline bool pumpUntil(const std::function<bool()>& done, DWORD timeoutMs = 10000) {
  const ULONGLONG end = GetTickCount64() + timeoutMs;
  while (!done()) {
    if (GetTickCount64() > end) return false;
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
  return true;
}

}  // namespace trellis::win32::stand_in
