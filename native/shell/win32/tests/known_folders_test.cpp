// The path module's system directories on Windows, checked against what the system publishes in
// the environment of every process, an independent source for the same folders.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "trellis/base_directories.hpp"

namespace trellis::modules {
namespace {

namespace fs = std::filesystem;

// An unset variable becomes an empty path, which the first test rejects before comparing.
fs::path fromEnvironment(const wchar_t* name) {
  const wchar_t* value = _wgetenv(name);
  return value ? fs::path(value) : fs::path();
}

// Compares folders, ignoring a trailing separator and the case of letters.
std::wstring comparable(const fs::path& path) {
  std::wstring text = path.wstring();
  while (text.size() > 3 && (text.back() == L'\\' || text.back() == L'/')) text.pop_back();
  // Lowers the letters in place by count, so the string's length does not change.
  CharLowerBuffW(text.data(), static_cast<DWORD>(text.size()));
  return text;
}

TEST(KnownFolders, SystemDirectoriesMatchTheEnvironment) {
  const DirectorySources sources = processDirectorySources();
  const struct {
    BaseDirectory kind;
    // Two kinds may share a variable: local data and cache are both expected at LOCALAPPDATA, data
    // and configuration both at APPDATA.
    const wchar_t* variable;
  } cases[] = {
      {BaseDirectory::LocalData, L"LOCALAPPDATA"}, {BaseDirectory::Cache, L"LOCALAPPDATA"},
      {BaseDirectory::Data, L"APPDATA"},           {BaseDirectory::Config, L"APPDATA"},
      {BaseDirectory::Home, L"USERPROFILE"},       {BaseDirectory::Temp, L"TEMP"},
  };
  for (const auto& [kind, variable] : cases) {
    const fs::path expected = fromEnvironment(variable);
    ASSERT_FALSE(expected.empty()) << static_cast<int>(kind);
    Expected<fs::path> folder = systemDirectory(kind, sources);
    ASSERT_TRUE(folder) << folder.error().message;
    EXPECT_EQ(comparable(*folder), comparable(expected)) << static_cast<int>(kind);
  }
}

TEST(KnownFolders, AppDirectoriesAreNamedAfterTheAppId) {
  const DirectorySources sources = processDirectorySources();
  Expected<fs::path> local = baseDirectory(BaseDirectory::AppLocalData, "test.sample.app", sources);
  ASSERT_TRUE(local) << local.error().message;
  EXPECT_EQ(comparable(*local), comparable(fromEnvironment(L"LOCALAPPDATA") / L"test.sample.app"));
  Expected<fs::path> log = baseDirectory(BaseDirectory::AppLog, "test.sample.app", sources);
  ASSERT_TRUE(log) << log.error().message;
  // The log folder is a subfolder of the application's local data, not a sibling of it.
  EXPECT_EQ(comparable(*log),
            comparable(fromEnvironment(L"LOCALAPPDATA") / L"test.sample.app" / L"logs"));
}

TEST(KnownFolders, ResourceIsTheProgramsFolder) {
  std::wstring self(MAX_PATH, L'\0');
  // The call returns the number of characters written, without the terminator. Cutting the string
  // to that length drops the unused nulls, which would otherwise stay part of the path.
  self.resize(GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size())));
  Expected<fs::path> folder = systemDirectory(BaseDirectory::Resource, processDirectorySources());
  ASSERT_TRUE(folder) << folder.error().message;
  EXPECT_EQ(comparable(*folder), comparable(fs::path(self).parent_path()));
}

TEST(KnownFolders, UserFoldersAreInsideTheProfile) {
  const DirectorySources sources = processDirectorySources();
  // Made comparable once, in the same form as each folder below, since starts_with is an exact
  // match.
  const std::wstring profile = comparable(fromEnvironment(L"USERPROFILE"));
  for (const BaseDirectory kind :
       {BaseDirectory::Audio, BaseDirectory::Document, BaseDirectory::Download,
        BaseDirectory::Picture, BaseDirectory::Video, BaseDirectory::Desktop}) {
    Expected<fs::path> folder = systemDirectory(kind, sources);
    ASSERT_TRUE(folder) << folder.error().message;
    // The added separator makes this a test of containment and not of spelling: with the profile
    // C:\Users\a, the folder C:\Users\ab\Music would pass a bare prefix check. Folders redirected
    // outside the profile do not meet this expectation.
    EXPECT_TRUE(comparable(*folder).starts_with(profile + L"\\")) << static_cast<int>(kind);
  }
}

TEST(KnownFolders, KindsWindowsDoesNotHaveAreErrors) {
  const DirectorySources sources = processDirectorySources();
  // These kinds must give an error rather than some substitute folder, so a caller can tell that
  // there is none.
  for (const BaseDirectory kind : {BaseDirectory::Executable, BaseDirectory::Runtime}) {
    EXPECT_FALSE(systemDirectory(kind, sources)) << static_cast<int>(kind);
  }
}

}  // namespace
}  // namespace trellis::modules
