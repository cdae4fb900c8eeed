// The Windows known folders. Kinds that Windows has no folder for (Executable, Font, Runtime)
// are errors, as on any platform that lacks them.
#include <windows.h>
// initguid.h makes knownfolders.h define the folder ids in this file, so no
// import library is needed for them; both need the types from windows.h.
#include <initguid.h>
#include <knownfolders.h>
#include <shlobj.h>

#include <cstdlib>
#include <string>

#include "path_ops.hpp"
#include "trellis/base_directories.hpp"
#include "trellis/utf16.hpp"
#include "trellis/windows_handles.hpp"

namespace trellis::modules {

namespace fs = std::filesystem;

namespace {

// `what` only words the error; `id` alone selects the folder.
Expected<fs::path> knownFolder(const KNOWNFOLDERID& id, std::string_view what) {
  wchar_t* raw = nullptr;
  const HRESULT result = SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &raw);
  // Owned before the result is checked, because SHGetKnownFolderPath leaves the string for the
  // caller to free whether or not it succeeds.
  const CoTaskString folder(raw);
  if (FAILED(result)) {
    // The unsigned cast keeps failure codes from printing as negative numbers: 0x80070002 reads
    // 2147942402.
    return Error{"the " + std::string(what) + " folder is unknown (error " +
                 std::to_string(static_cast<unsigned long>(result)) + ")"};
  }
  return fs::path(folder.get());
}

}  // namespace

// The last entry, the account's home, is always absent here: systemDirectory takes Home from the
// user profile folder and doesn't ask for it.
DirectorySources processDirectorySources() {
  return {
      [](std::string_view name) -> std::optional<std::string> {
        // The wide environment is read because the narrow one goes through the process code page,
        // which can lose characters.
        const std::wstring wideName = pathFromUtf8(name).wstring();
        const wchar_t* value = _wgetenv(wideName.c_str());
        if (value == nullptr) return std::nullopt;
        return narrow(value);
      },
      readWholeFile,
      []() -> Expected<fs::path> {
        std::wstring buffer(MAX_PATH, L'\0');
        // GetModuleFileNameW returns the buffer size when the path doesn't fit, so only a length
        // below the size proves a whole path. The buffer starts at 260 characters; a return of 260
        // means another try with 520, then 1040.
        for (;;) {
          const DWORD length =
              GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
          if (length == 0) {
            return Error{"could not find the executable (error " + std::to_string(GetLastError()) +
                         ")"};
          }
          if (length < buffer.size()) {
            // Cuts off the unused zero characters, which would otherwise become part of the path.
            buffer.resize(length);
            return fs::path(buffer);
          }
          buffer.resize(buffer.size() * 2);  // truncated: try again with more room
        }
      },
      []() -> std::optional<std::string> { return std::nullopt; },
  };
}

// Only Resource reads `sources`; the other kinds ask Windows directly, so replacing the
// environment callback doesn't move them.
Expected<fs::path> systemDirectory(BaseDirectory kind, const DirectorySources& sources) {
  switch (kind) {
    case BaseDirectory::Audio:
      return knownFolder(FOLDERID_Music, "music");
    // Cache and LocalData are one folder, so AppCache and AppLocalData give the same path for an
    // application, with its AppLog folder inside. Config and Data likewise share the roaming
    // folder.
    case BaseDirectory::Cache:
    case BaseDirectory::LocalData:
      return knownFolder(FOLDERID_LocalAppData, "local application data");
    case BaseDirectory::Config:
    case BaseDirectory::Data:
      return knownFolder(FOLDERID_RoamingAppData, "roaming application data");
    case BaseDirectory::Document:
      return knownFolder(FOLDERID_Documents, "documents");
    case BaseDirectory::Download:
      return knownFolder(FOLDERID_Downloads, "downloads");
    case BaseDirectory::Picture:
      return knownFolder(FOLDERID_Pictures, "pictures");
    case BaseDirectory::Public:
      return knownFolder(FOLDERID_Public, "public");
    case BaseDirectory::Video:
      return knownFolder(FOLDERID_Videos, "videos");
    case BaseDirectory::Desktop:
      return knownFolder(FOLDERID_Desktop, "desktop");
    case BaseDirectory::Template:
      return knownFolder(FOLDERID_Templates, "templates");
    case BaseDirectory::Home:
      return knownFolder(FOLDERID_Profile, "user profile");
    case BaseDirectory::Resource: {
      auto executable = sources.executableFile();
      if (!executable) return executable.error();
      return executable->parent_path();
    }
    case BaseDirectory::Temp: {
      // With an error code the lookup reports failure as a value instead of throwing, so it can be
      // returned as an Error.
      std::error_code error;
      fs::path temp = fs::temp_directory_path(error);
      if (error) return Error{"the temporary folder is unknown: " + error.message()};
      return temp;
    }
    // The App kinds also end here when passed directly; baseDirectory has to map them first.
    default:
      break;
  }
  return Error{"no system directory of kind " + std::to_string(static_cast<int>(kind)) +
               " on Windows"};
}

}  // namespace trellis::modules
