/*
 * Asks the web-view runtime to create an environment, in up to two tries. The first reads the
 * runtime's folder from the registry and calls the DLL found there; if any step fails, the second
 * goes through the loader DLL. Both load a library, look up one export and call it, and success
 * hands the library back to the caller so that it outlives the call. When both fail, the error
 * joins the two reasons.
 */
#include "runtime_loader.hpp"

#include "trellis/win32/text.hpp"

namespace trellis::win32 {
namespace {

std::string hresultText(HRESULT result) { return systemErrorText(static_cast<DWORD>(result)); }

// Loads exactly this file: never a same-named DLL from the search path.
Expected<LoadedLibrary> loadLibrary(const std::filesystem::path& dll) {
  // The flag makes the DLL's own dependencies resolve from its folder first instead of the
  // executable's.
  LoadedLibrary library(LoadLibraryExW(dll.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH));
  if (!library) return Error{narrow(dll.native()) + ": " + systemErrorText(GetLastError())};
  return library;
}

// Nothing checks `Function` against the real export: a wrong signature compiles and fails only
// when called.
template <class Function>
Expected<Function> exported(HMODULE library, const char* name, const std::filesystem::path& dll) {
  // The cast from FARPROC is how every exported function is reached.
  auto* address = reinterpret_cast<void*>(GetProcAddress(library, name));
  if (!address) return Error{narrow(dll.native()) + " has no " + name};
  return reinterpret_cast<Function>(address);
}

Expected<RuntimeStart> startInstalledRuntime(
    std::span<const RegistryLocation> folderKeys, const std::filesystem::path& dataFolder,
    wv::ICoreWebView2EnvironmentOptions* options,
    wv::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  std::optional<std::wstring> folder;
  for (const RegistryLocation& location : folderKeys) {
    folder = readRegistryString(location, kRuntimeFolderValue);
    // An empty value does not end the search: if the first key holds an empty string and the
    // second a path, the second is used.
    if (folder && !folder->empty()) break;
  }
  if (!folder || folder->empty()) return Error{"no runtime folder is recorded"};
  const std::filesystem::path dll = std::filesystem::path(*folder) / kRuntimeDllPath;
  auto library = loadLibrary(dll);
  if (!library) return library.error();
  auto create = exported<wv::CreateEnvironmentInternalFn>(
      library->get(), wv::kCreateEnvironmentInternalExport, dll);
  if (!create) return create.error();
  const HRESULT result =
      (*create)(true, wv::kInstalledRuntime, dataFolder.c_str(), options, handler);
  if (FAILED(result)) return Error{narrow(dll.native()) + ": " + hresultText(result)};
  // Only success moves the library out; the error returns after loading free it.
  return RuntimeStart{std::move(*library), dll};
}

Expected<RuntimeStart> startThroughLoader(
    const std::filesystem::path& loaderFolder, const std::filesystem::path& dataFolder,
    wv::ICoreWebView2EnvironmentOptions* options,
    wv::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  const std::filesystem::path dll = loaderFolder / wv::kLoaderDllName;
  auto library = loadLibrary(dll);
  if (!library) return library.error();
  auto create = exported<wv::CreateEnvironmentWithOptionsFn>(
      library->get(), wv::kCreateEnvironmentWithOptionsExport, dll);
  if (!create) return create.error();
  // The null browser folder leaves it to the loader to find an installed runtime.
  const HRESULT result = (*create)(nullptr, dataFolder.c_str(), options, handler);
  if (FAILED(result)) return Error{narrow(dll.native()) + ": " + hresultText(result)};
  return RuntimeStart{std::move(*library), dll};
}

std::filesystem::path executableFolder() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return {};
    // A truncated path returns the full buffer size, so only a smaller length is complete. A path
    // of 300 characters fills the first 260, then fits after doubling to 520.
    if (length < path.size()) {
      path.resize(length);
      return std::filesystem::path(path).parent_path();
    }
    path.resize(path.size() * 2);
  }
}

}  // namespace

RuntimeSearch defaultRuntimeSearch() {
  return {kRuntimeLocations, kRuntimeFolderLocations, executableFolder()};
}

Expected<RuntimeStart> startEnvironment(
    const RuntimeSearch& search, const std::filesystem::path& dataFolder,
    wv::ICoreWebView2EnvironmentOptions* options,
    wv::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* handler) {
  auto installed = startInstalledRuntime(search.folderKeys, dataFolder, options, handler);
  // Success means only that the request was accepted; a failure reported later to the handler does
  // not bring the loader in.
  if (installed) return installed;
  auto loader = startThroughLoader(search.loaderFolder, dataFolder, options, handler);
  if (loader) return loader;
  return Error{"cannot start the web-view runtime: " + installed.error().message + "; " +
               loader.error().message};
}

}  // namespace trellis::win32
