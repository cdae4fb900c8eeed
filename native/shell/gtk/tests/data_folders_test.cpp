/*
 * Pins the cookie database to cookies.sqlite under the first folder, not the second.
 */
#include "data_folders.hpp"

#include <gtest/gtest.h>

namespace trellis::gtk {
namespace {

TEST(DataFolders, CookiesLiveInTheDataFolder) {
  EXPECT_EQ(cookieDatabase({"/d", "/c"}), std::filesystem::path("/d/cookies.sqlite"));
}

}  // namespace
}  // namespace trellis::gtk
