// Starts the installed web-view runtime: its own DLL first, found through where its installer
// records the runtime's folder, and the documented loader DLL beside the executable when any
// step of that fails. Either way the environment arrives later, through the handler.
#pragma once

#include <windows.h>

#include <filesystem>
#include <map>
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

struct LibraryFree {
  void operator()(HMODULE library) const { FreeLibrary(library); }
};
using LoadedLibrary = std::unique_ptr<std::remove_pointer_t<HMODULE>, LibraryFree>;

// The runtime DLLs loaded so far, one per file however often a view is made again, each kept
// loaded for as long as this lives: the runtime completes creation asynchronously and calls back
// into its DLL, and its objects run its code for as long as they exist.
class RuntimeLibraries {
 public:
  // Loads exactly this file the first time (never a same-named DLL from the search path).
  Expected<HMODULE> load(const std::filesystem::path& dll);

 private:
  std::map<std::filesystem::path, LoadedLibrary> loaded_;
};

// Where to look for a runtime. The program uses the defaults; tests point elsewhere.
struct RuntimeSearch {
  // Where the installer records the installed version (probe only: found or not).
  std::span<const RegistryLocation> versionKeys;
  // Where the installer records the runtime's folder.
  std::span<const RegistryLocation> folderKeys;
  // The folder that may hold the documented loader DLL: the executable's own.
  std::filesystem::path loaderFolder;
  // What was loaded from those places; shared by every view started from this search.
  std::shared_ptr<RuntimeLibraries> libraries = std::make_shared<RuntimeLibraries>();
};
RuntimeSearch defaultRuntimeSearch();

// A started creation, in a library `search.libraries` keeps loaded.
struct RuntimeStart {
  HMODULE library;
  std::filesystem::path dll;  // the DLL that took the request
};

// The runtime's entry point must take the request with S_OK; anything else is an error, and the
// handler is then never called for it, even if the runtime calls back later.
Expected<RuntimeStart> startEnvironment(
    const RuntimeSearch& search, const std::filesystem::path& dataFolder,
    wv::ICoreWebView2EnvironmentOptions* options,
    wv::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler);

}  // namespace trellis::win32
