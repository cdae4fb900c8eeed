/*
 * Asks the WebView2 runtime for an environment by one of two routes: the runtime DLL in a folder
 * recorded in the registry, or else the loader DLL in a given folder. Both routes load the library
 * through `RuntimeLibraries`, look up one export and make the request through `callEntry`. Success
 * means only that the request was taken; the environment itself arrives later through the handler.
 */
#include "runtime_loader.hpp"

#include <cstdio>
#include <memory>

#include "com.hpp"
#include "trellis/win32/text.hpp"

namespace trellis::win32 {
namespace {

std::string hresultText(HRESULT result) { return systemErrorText(static_cast<DWORD>(result)); }

// Eight hex digits, so the text is always ten characters and fits the buffer with its terminator:
// 1 gives 0x00000001.
std::string hresultHex(HRESULT result) {
  char text[16];
  std::snprintf(text, sizeof(text), "0x%08lX", static_cast<unsigned long>(result));
  return text;
}

template <class Function>
Expected<Function> exported(HMODULE library, const char* name, const std::filesystem::path& dll) {
  // The cast from FARPROC is how every exported function is reached.
  auto* address = reinterpret_cast<void*>(GetProcAddress(library, name));
  if (!address) return Error{narrow(dll.native()) + " has no " + name};
  return reinterpret_cast<Function>(address);
}

using Handler = wv::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler;

// Calls one entry point with a handler of its own, which passes the completion on only if the
// entry point took the request with S_OK: a request it refused, or answered with some other
// success code, must not complete later as well, once another route may have been taken.
Expected<RuntimeStart> callEntry(HMODULE library, const std::filesystem::path& dll,
                                 Handler* handler, const std::function<HRESULT(Handler*)>& entry) {
  // Shared rather than a plain local, because the forwarding handler can be called after this
  // function has returned.
  auto taken = std::make_shared<bool>(false);
  auto forward =
      makeHandler<Handler>([taken, target = ComPtr<Handler>::retain(handler)](
                               HRESULT result, wv::ICoreWebView2Environment* environment) {
        // A completion that is not passed on is still answered with S_OK.
        return *taken ? target->Invoke(result, environment) : S_OK;
      });
  const HRESULT result = entry(forward.get());
  // Stricter than FAILED: S_FALSE counts as a success code but does not promise a completion, so
  // it is turned into an error too.
  if (result != S_OK) {
    return Error{narrow(dll.native()) + ": " +
                 (FAILED(result) ? hresultText(result)
                                 : "the runtime answered " + hresultHex(result) + ", not S_OK")};
  }
  *taken = true;
  return RuntimeStart{library, dll};
}

Expected<RuntimeStart> startInstalledRuntime(std::span<const RegistryLocation> folderKeys,
                                             RuntimeLibraries& libraries,
                                             const std::filesystem::path& dataFolder,
                                             wv::ICoreWebView2EnvironmentOptions* options,
                                             Handler* handler) {
  std::optional<std::wstring> folder;
  // The locations are tried in order and the first non-empty value wins. An empty value does not
  // end the search, but it can be left in `folder` after the last key, hence the second test
  // below.
  for (const RegistryLocation& location : folderKeys) {
    folder = readRegistryString(location, kRuntimeFolderValue);
    if (folder && !folder->empty()) break;
  }
  if (!folder || folder->empty()) return Error{"no runtime folder is recorded"};
  const std::filesystem::path dll = std::filesystem::path(*folder) / kRuntimeDllPath;
  auto library = libraries.load(dll);
  if (!library) return library.error();
  auto create = exported<wv::CreateEnvironmentInternalFn>(
      *library, wv::kCreateEnvironmentInternalExport, dll);
  if (!create) return create.error();
  // Capturing by reference is sound, since `callEntry` runs this lambda before it returns and does
  // not keep it.
  return callEntry(*library, dll, handler, [&](Handler* forward) {
    return (*create)(true, wv::kInstalledRuntime, dataFolder.c_str(), options, forward);
  });
}

Expected<RuntimeStart> startThroughLoader(const std::filesystem::path& loaderFolder,
                                          RuntimeLibraries& libraries,
                                          const std::filesystem::path& dataFolder,
                                          wv::ICoreWebView2EnvironmentOptions* options,
                                          Handler* handler) {
  const std::filesystem::path dll = loaderFolder / wv::kLoaderDllName;
  auto library = libraries.load(dll);
  if (!library) return library.error();
  auto create = exported<wv::CreateEnvironmentWithOptionsFn>(
      *library, wv::kCreateEnvironmentWithOptionsExport, dll);
  if (!create) return create.error();
  return callEntry(*library, dll, handler, [&](Handler* forward) {
    // The null browser folder leaves it to the loader to find an installed runtime.
    return (*create)(nullptr, dataFolder.c_str(), options, forward);
  });
}

std::filesystem::path executableFolder() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    // When the path does not fit, the returned length equals the buffer size, so only a smaller
    // value is a complete path. The buffer doubles, from 260 to 520 and on, until it fits. A
    // length of 0 is a failure and gives an empty folder.
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return {};
    if (length < path.size()) {
      path.resize(length);
      return std::filesystem::path(path).parent_path();
    }
    path.resize(path.size() * 2);
  }
}

}  // namespace

// Loads each DLL once and keeps it in `loaded_`. The handle returned is borrowed, so callers must
// not free it. A failed load is not remembered, so a later call tries again.
Expected<HMODULE> RuntimeLibraries::load(const std::filesystem::path& dll) {
  if (const auto found = loaded_.find(dll); found != loaded_.end()) return found->second.get();
  // The altered search path makes Windows look for the DLL's own dependencies in its folder first,
  // not in the executable's.
  LoadedLibrary library(LoadLibraryExW(dll.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH));
  if (!library) return Error{narrow(dll.native()) + ": " + systemErrorText(GetLastError())};
  HMODULE module = library.get();
  loaded_.emplace(dll, std::move(library));
  return module;
}

RuntimeSearch defaultRuntimeSearch() {
  return {kRuntimeLocations, kRuntimeFolderLocations, executableFolder()};
}

// The loader is tried only when the first route did not take the request, so the handler hears
// from one route at most. The first error is kept so that the final message can give both reasons.
Expected<RuntimeStart> startEnvironment(const RuntimeSearch& search,
                                        const std::filesystem::path& dataFolder,
                                        wv::ICoreWebView2EnvironmentOptions* options,
                                        Handler* handler) {
  auto installed =
      startInstalledRuntime(search.folderKeys, *search.libraries, dataFolder, options, handler);
  if (installed) return installed;
  auto loader =
      startThroughLoader(search.loaderFolder, *search.libraries, dataFolder, options, handler);
  if (loader) return loader;
  return Error{"cannot start the web-view runtime: " + installed.error().message + "; " +
               loader.error().message};
}

}  // namespace trellis::win32
