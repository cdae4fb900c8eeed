// Whether a web-view runtime is installed for this user, read from where the runtime's
// installer records its version. Only found / not found matters to the shell.
#pragma once

#include <windows.h>

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace trellis::win32 {

struct RegistryLocation {
  HKEY root;
  // KEY_WOW64_32KEY for the 32-bit view of HKLM, where the machine-wide installer writes on
  // 64-bit systems; 0 for the process's own view.
  REGSAM view;
  const wchar_t* subkey;
};

// The installer keeps the version in "pv" under its client key, machine-wide (32-bit view first,
// then the native view) or per user.
inline constexpr wchar_t kRuntimeClientKey[] =
    L"SOFTWARE\\Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
// Not constexpr: the predefined HKEY values are casts from integers.
inline const RegistryLocation kRuntimeLocations[] = {
    {HKEY_LOCAL_MACHINE, KEY_WOW64_32KEY, kRuntimeClientKey},
    {HKEY_LOCAL_MACHINE, 0, kRuntimeClientKey},
    {HKEY_CURRENT_USER, 0, kRuntimeClientKey},
};

// The string value `name` under `location`; nothing when the key or value is missing or the value
// is not a string.
std::optional<std::wstring> readRegistryString(const RegistryLocation& location,
                                               const wchar_t* name);

// An uninstalled runtime can leave its key behind with an empty or all-zero version.
bool isInstalledVersion(std::wstring_view pv);

// The first installed version found in `locations`, in order.
std::optional<std::wstring> findRuntimeVersion(std::span<const RegistryLocation> locations);

}  // namespace trellis::win32
