/*
 * Checks the path defaultDataFolder builds from an application identifier, taking the expected
 * parent from the environment rather than from the code under test. The cases cover the folder's
 * place and name, the absence of any effect on disk, and the error for an empty identifier.
 */
#include "trellis/win32/data_folder.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

#include "trellis/win32/text.hpp"

namespace trellis::win32 {
namespace {

// The system also publishes the folder as LOCALAPPDATA; the two must agree.
std::filesystem::path localAppDataFromEnvironment() {
  const wchar_t* value = _wgetenv(L"LOCALAPPDATA");
  return value ? std::filesystem::path(value) : std::filesystem::path();
}

TEST(DataFolder, IsTheAppIdInsideLocalAppData) {
  const std::filesystem::path expected = localAppDataFromEnvironment();
  ASSERT_FALSE(expected.empty());
  const struct {
    // The identifier is UTF-8 and the folder name UTF-16, so the second case fails if bytes are
    // widened one by one: D1 82 must become the single unit 0442.
    std::string appId;
    std::wstring folderName;
  } cases[] = {
      {"test.sample.app", L"test.sample.app"},
      {"test.sample.\xD1\x82\xD0\xB5\xD1\x81\xD1\x82", L"test.sample.\x0442\x0435\x0441\x0442"},
  };
  for (const auto& [appId, folderName] : cases) {
    Expected<std::filesystem::path> folder = defaultDataFolder(appId);
    ASSERT_TRUE(folder) << folder.error().message;
    EXPECT_EQ(folder->parent_path(), expected);
    EXPECT_EQ(folder->filename().wstring(), folderName);
  }
}

TEST(DataFolder, IsComputedNotCreated) {
  // The process id keeps the name from matching a folder that already exists, which would fail the
  // check below.
  const std::string appId = "test.sample.never-created-" + std::to_string(GetCurrentProcessId());
  Expected<std::filesystem::path> folder = defaultDataFolder(appId);
  ASSERT_TRUE(folder) << folder.error().message;
  EXPECT_FALSE(std::filesystem::exists(*folder)) << narrow(folder->wstring());
}

TEST(DataFolder, EmptyAppIdIsAnError) {
  Expected<std::filesystem::path> folder = defaultDataFolder("");
  ASSERT_FALSE(folder);
  EXPECT_EQ(folder.error().message, "the application identifier is empty");
}

}  // namespace
}  // namespace trellis::win32
