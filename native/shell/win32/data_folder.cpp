#include "trellis/win32/data_folder.hpp"

#include <windows.h>
// knownfolders.h needs the types from windows.h.
#include <knownfolders.h>
#include <shlobj.h>

#include "trellis/win32/text.hpp"
#include "trellis/windows_handles.hpp"

namespace trellis::win32 {

namespace {
// FOLDERID_LocalAppData, spelt out: taken from libuuid, the one constant links that library's
// whole table of identifiers (34 KiB) into the program.
constexpr KNOWNFOLDERID kLocalAppData = {
    0xF1B32785, 0x6FBA, 0x4FCF, {0x9D, 0x55, 0x7B, 0x8E, 0x7F, 0x15, 0x70, 0x91}};
}  // namespace

Expected<std::filesystem::path> defaultDataFolder(std::string_view appId) {
  if (appId.empty()) return Error{"the application identifier is empty"};
  wchar_t* raw = nullptr;
  // KF_FLAG_DEFAULT neither creates nor verifies the folder.
  const HRESULT result = SHGetKnownFolderPath(kLocalAppData, KF_FLAG_DEFAULT, nullptr, &raw);
  const CoTaskString folder(raw);
  if (FAILED(result)) {
    return Error{"cannot find the local application data folder: " +
                 systemErrorText(static_cast<DWORD>(result))};
  }
  return std::filesystem::path(folder.get()) / widen(appId);
}

}  // namespace trellis::win32
