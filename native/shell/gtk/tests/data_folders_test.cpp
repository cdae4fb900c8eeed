#include "data_folders.hpp"

#include <gtest/gtest.h>

namespace trellis::gtk {
namespace {

const UserBaseFolders kBase{"/home/u/.local/share", "/home/u/.cache"};

TEST(DataFolders, FollowTheWindowsChoice) {
  const struct {
    const char* name;
    bool incognito;
    std::optional<std::filesystem::path> dataDirectory;
    std::optional<DataFolders> expected;
  } cases[] = {
      {"per-user folders named after the identifier", false, std::nullopt,
       DataFolders{"/home/u/.local/share/test.sample.app", "/home/u/.cache/test.sample.app"}},
      {"an absolute data folder holds everything", false, "/srv/data",
       DataFolders{"/srv/data", "/srv/data/cache"}},
      {"a relative data folder lies inside the per-user one", false, "profile",
       DataFolders{"/home/u/.local/share/test.sample.app/profile",
                   "/home/u/.local/share/test.sample.app/profile/cache"}},
      {"incognito keeps nothing on disk", true, std::nullopt, std::nullopt},
      {"incognito wins over a data folder", true, "/srv/data", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WindowSettings window;
    window.incognito = c.incognito;
    window.dataDirectory = c.dataDirectory;
    EXPECT_EQ(dataFoldersFor(window, "test.sample.app", kBase), c.expected);
  }
}

TEST(DataFolders, CookiesLiveInTheDataFolder) {
  EXPECT_EQ(cookieDatabase({"/d", "/c"}), std::filesystem::path("/d/cookies.sqlite"));
}

}  // namespace
}  // namespace trellis::gtk
