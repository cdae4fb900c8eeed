/*
 * Reads string values from the registry and picks the first recorded runtime version that counts
 * as installed. A lookup opens its key in the registry view the location names, reads the value
 * and closes the key on return. A failure at any step comes out as an empty optional, so a caller
 * cannot tell a missing key from an unreadable one.
 */
#include "trellis/win32/runtime_probe.hpp"

#include <memory>
#include <type_traits>

namespace trellis::win32 {

namespace {

struct KeyCloser {
  void operator()(HKEY key) const { RegCloseKey(key); }
};
using Key = std::unique_ptr<std::remove_pointer_t<HKEY>, KeyCloser>;

// The string value `name` of `key`; nothing when it is missing or not a string.
std::optional<std::wstring> readString(HKEY key, const wchar_t* name) {
  DWORD type = 0;
  DWORD bytes = 0;
  if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS ||
      type != REG_SZ) {
    return std::nullopt;
  }
  // The first call only reports the size: 16 bytes give 8 characters plus one spare, so the second
  // call is offered 18.
  std::wstring value(bytes / sizeof(wchar_t) + 1, L'\0');
  bytes = static_cast<DWORD>(value.size() * sizeof(wchar_t));
  if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(value.data()), &bytes) !=
          ERROR_SUCCESS ||
      type != REG_SZ) {
    return std::nullopt;
  }
  // The stored string may or may not carry its terminator.
  value.resize(bytes / sizeof(wchar_t));
  while (!value.empty() && value.back() == L'\0') value.pop_back();
  return value;
}

}  // namespace

std::optional<std::wstring> readRegistryString(const RegistryLocation& location,
                                               const wchar_t* name) {
  HKEY raw = nullptr;
  if (RegOpenKeyExW(location.root, location.subkey, 0, KEY_QUERY_VALUE | location.view, &raw) !=
      ERROR_SUCCESS) {
    return std::nullopt;
  }
  const Key key(raw);
  return readString(key.get(), name);
}

bool isInstalledVersion(std::wstring_view pv) { return !pv.empty() && pv != L"0.0.0.0"; }

std::optional<std::wstring> findRuntimeVersion(std::span<const RegistryLocation> locations) {
  for (const RegistryLocation& location : locations) {
    if (auto pv = readRegistryString(location, L"pv"); pv && isInstalledVersion(*pv)) return pv;
  }
  return std::nullopt;
}

}  // namespace trellis::win32
