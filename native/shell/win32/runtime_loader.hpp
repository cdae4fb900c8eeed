// Starts the installed web-view runtime: its own DLL first, found through where its installer
// records the runtime's folder, and the documented loader DLL beside the executable when any
// step of that fails. Either way the environment arrives later, through the handler.
#pragma once

#include <windows.h>

#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <type_traits>

#include "trellis/expected.hpp"
#include "trellis/win32/runtime_probe.hpp"
#include "webview_abi.hpp"

namespace trellis::win32 {

// The installer's per-client state key; its "EBWebView" value names the runtime's folder. Read in
// the 32-bit registry view, machine-wide first, then per user.
inline constexpr wchar_t kRuntimeStateKey[] =
    L"SOFTWARE\\Microsoft\\EdgeUpdate\\ClientState\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
inline const RegistryLocation kRuntimeFolderLocations[] = {
    {HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY, kRuntimeStateKey},
    {HKEY_CURRENT_USER, KEY_WOW64_32KEY, kRuntimeStateKey},
};
inline constexpr wchar_t kRuntimeFolderValue[] = L"EBWebView";
// The runtime's DLL inside its folder, for this (64-bit) build.
inline constexpr wchar_t kRuntimeDllPath[] = L"EBWebView\\x64\\EmbeddedBrowserWebView.dll";

// Where to look for a runtime. The program uses the defaults; tests point elsewhere.
struct RuntimeSearch {
  // Where the installer records the installed version (probe only: found or not).
  std::span<const RegistryLocation> versionKeys;
  // Where the installer records the runtime's folder.
  std::span<const RegistryLocation> folderKeys;
  // The folder that may hold the documented loader DLL: the executable's own.
  std::filesystem::path loaderFolder;
};
RuntimeSearch defaultRuntimeSearch();

struct LibraryFree {
  void operator()(HMODULE library) const { FreeLibrary(library); }
};
using LoadedLibrary = std::unique_ptr<std::remove_pointer_t<HMODULE>, LibraryFree>;

// A started creation. The library stays loaded for as long as this lives: the runtime completes
// creation asynchronously and calls back into it.
struct RuntimeStart {
  LoadedLibrary library;
  std::filesystem::path dll;  // the DLL that took the request
};

Expected<RuntimeStart> startEnvironment(
    const RuntimeSearch& search, const std::filesystem::path& dataFolder,
    wv::ICoreWebView2EnvironmentOptions* options,
    wv::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler);

}  // namespace trellis::win32
