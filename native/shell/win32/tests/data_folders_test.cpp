// The core's browsing-data rule on Windows' own folders.
#include <gtest/gtest.h>

#include <cstdlib>

#include "trellis/browsing_data.hpp"
#include "trellis/win32/text.hpp"

namespace trellis::win32 {
namespace {

// The system also publishes the folder as LOCALAPPDATA; the two must agree.
std::filesystem::path localAppDataFromEnvironment() {
  // An unset variable gives a null pointer, from which a path must not be built; the empty path
  // stands for it.
  const wchar_t* value = _wgetenv(L"LOCALAPPDATA");
  return value ? std::filesystem::path(value) : std::filesystem::path();
}

// Runs both steps as one: the per-user folders are worked out from the identifier and this
// process's directory sources, then the window's settings choose among them. The result has two
// layers, an error or an optional, so the tests check each before reading a folder.
Expected<std::optional<BrowsingDataFolders>> foldersOf(const WindowSettings& window,
                                                       std::string_view appId) {
  return browsingDataFolders(window, perUserFolders(appId, modules::processDirectorySources()));
}

TEST(DataFolder, IsTheAppIdInsideLocalAppData) {
  const std::filesystem::path expected = localAppDataFromEnvironment();
  // Stops here when the variable is missing, so that later mismatches point at the folder rule and
  // not at the environment.
  ASSERT_FALSE(expected.empty());
  const struct {
    std::string appId;
    std::wstring folderName;
  } cases[] = {
      {"test.sample.app", L"test.sample.app"},
      {"test.sample.\xD1\x82\xD0\xB5\xD1\x81\xD1\x82", L"test.sample.\x0442\x0435\x0441\x0442"},
  };
  // Default settings name no data directory, so the folder comes from the identifier alone.
  for (const auto& [appId, folderName] : cases) {
    auto folders = foldersOf(WindowSettings{}, appId);
    ASSERT_TRUE(folders) << folders.error().message;
    ASSERT_TRUE(*folders);
    EXPECT_EQ((*folders)->data.parent_path(), expected);
    EXPECT_EQ((*folders)->data.filename().wstring(), folderName);
  }
}

// A relative folder was once taken from wherever the program was started.
TEST(DataFolder, ARelativeDataDirectoryLiesInsideTheAppsFolder) {
  WindowSettings window;
  window.dataDirectory = "profile";
  auto folders = foldersOf(window, "test.sample.app");
  ASSERT_TRUE(folders) << folders.error().message;
  ASSERT_TRUE(*folders);
  // The whole path is compared, so the identifier's folder must stand between the system's folder
  // and the relative one.
  EXPECT_EQ((*folders)->data, localAppDataFromEnvironment() / L"test.sample.app" / L"profile");
}

TEST(DataFolder, IsComputedNotCreated) {
  // The process id makes the name unlikely to exist already, so a folder found below would have
  // been made by the call.
  const std::string appId = "test.sample.never-created-" + std::to_string(GetCurrentProcessId());
  auto folders = foldersOf(WindowSettings{}, appId);
  ASSERT_TRUE(folders) << folders.error().message;
  ASSERT_TRUE(*folders);
  EXPECT_FALSE(std::filesystem::exists((*folders)->data)) << narrow((*folders)->data.wstring());
}

TEST(DataFolder, EmptyAppIdIsAnError) {
  // The failure must come as an error, not as a success holding an empty optional, and its text is
  // part of what is checked.
  auto folders = foldersOf(WindowSettings{}, "");
  ASSERT_FALSE(folders);
  EXPECT_EQ(folders.error().message,
            "no folder for the browsing data: the application has no identifier to name its "
            "directories");
}

}  // namespace
}  // namespace trellis::win32
