/*
 * Checks which folders a window's browsing data lands in. The first test runs browsingDataFolders
 * over a table that pairs window settings with a per-user lookup that succeeded or failed, which
 * shows the choices that need the lookup at all. The second, left out on Windows, gives
 * perUserFolders an invented environment and compares the resulting paths.
 */
#include "trellis/browsing_data.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace trellis {
namespace {

namespace fs = std::filesystem;

// An absolute path on the platform the test runs on.
fs::path absolute(std::string_view relative) {
#ifdef _WIN32
  // The drive is needed: on Windows a path with a leading slash but no drive is not absolute, so
  // the cases meant as absolute would take the relative branch.
  return fs::path("C:\\") / relative;
#else
  return fs::path("/") / relative;
#endif
}

const BrowsingDataFolders kPerUser{absolute("home/u/.local/share/test.sample.app"),
                                   absolute("home/u/.cache/test.sample.app")};

TEST(BrowsingData, FollowsTheWindowsChoice) {
  // A failed per-user lookup. Cases that still succeed with it prove that incognito and an
  // absolute folder are settled before the lookup's result is examined.
  const Expected<BrowsingDataFolders> noIdentifier =
      Error{"the application has no identifier to name its directories"};
  const struct {
    const char* name;
    bool incognito;
    std::optional<fs::path> dataDirectory;
    Expected<BrowsingDataFolders> perUser;
    // With a null error, nullopt is the expected answer: no folders on disk. With an error set, it
    // only fills the field and is not compared.
    std::optional<BrowsingDataFolders> expected;
    const char* error;
  } cases[] = {
      {"the per-user folders by default", false, std::nullopt, kPerUser, kPerUser, nullptr},
      {"an absolute data folder holds everything", false, absolute("srv/data"), kPerUser,
       BrowsingDataFolders{absolute("srv/data"), absolute("srv/data") / "cache"}, nullptr},
      {"a relative data folder lies inside the per-user one", false, "profile", kPerUser,
       BrowsingDataFolders{kPerUser.data / "profile", kPerUser.data / "profile" / "cache"},
       nullptr},
      {"incognito keeps nothing on disk", true, std::nullopt, kPerUser, std::nullopt, nullptr},
      {"incognito wins over a data folder", true, absolute("srv/data"), kPerUser, std::nullopt,
       nullptr},
      {"incognito needs no identifier", true, std::nullopt, noIdentifier, std::nullopt, nullptr},
      {"an absolute data folder needs no identifier", false, absolute("srv/data"), noIdentifier,
       BrowsingDataFolders{absolute("srv/data"), absolute("srv/data") / "cache"}, nullptr},
      {"without an identifier the data would land loose in the user's folder", false, std::nullopt,
       noIdentifier, std::nullopt,
       "no folder for the browsing data: the application has no identifier to name its "
       "directories"},
      {"so would a relative data folder", false, "profile", noIdentifier, std::nullopt,
       "no folder for the browsing data: the application has no identifier to name its "
       "directories"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WindowSettings window;
    window.incognito = c.incognito;
    window.dataDirectory = c.dataDirectory;
    const auto folders = browsingDataFolders(window, c.perUser);
    if (c.error) {
      ASSERT_FALSE(folders);
      EXPECT_EQ(folders.error().message, c.error);
    } else {
      ASSERT_TRUE(folders) << folders.error().message;
      EXPECT_EQ(folders.value(), c.expected);
    }
  }
}

#ifndef _WIN32
// The folders pages see as AppLocalData and AppCache, from the user's environment.
TEST(BrowsingData, PerUserFoldersAreTheAppsLocalDataAndCache) {
  // XDG_DATA_HOME is absent, so the data folder falls back to .local/share under HOME, while
  // XDG_CACHE_HOME replaces the usual .cache. One environment thus covers both the default and the
  // override.
  const std::map<std::string, std::string, std::less<>> environment{
      {"HOME", "/home/u"}, {"XDG_CACHE_HOME", "/var/cache/u"}};
  modules::DirectorySources sources;
  sources.environment = [&](std::string_view name) -> std::optional<std::string> {
    const auto found = environment.find(name);
    if (found == environment.end()) return std::nullopt;
    return found->second;
  };
  // Neither files nor the account database offer anything, so the result can't depend on the
  // machine that runs the test.
  sources.readFile = [](const fs::path&) { return std::optional<std::string>(); };
  sources.accountHome = [] { return std::optional<std::string>(); };

  const auto folders = perUserFolders("test.sample.app", sources);
  ASSERT_TRUE(folders) << folders.error().message;
  EXPECT_EQ(folders.value(), (BrowsingDataFolders{"/home/u/.local/share/test.sample.app",
                                                  "/var/cache/u/test.sample.app"}));

  // An empty identifier has to fail: joined to the base folder it would add nothing, and the
  // result would be the folder all applications share.
  const auto anonymous = perUserFolders("", sources);
  ASSERT_FALSE(anonymous);
  EXPECT_EQ(anonymous.error().message, "the application has no identifier to name its directories");
}
#endif

}  // namespace
}  // namespace trellis
