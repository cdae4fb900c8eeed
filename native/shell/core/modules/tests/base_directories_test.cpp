/*
 * Checks where each base directory lands for invented users, without reading the real environment
 * or disk. FakeSystem supplies variables, file contents, the program's path and the account's home
 * through callbacks, and directory() runs baseDirectory over them and flattens success or failure
 * into one string, so paths and errors can share a table. The last test feeds the same sources to
 * the path module and goes through its `resolve_directory` command, which can also append a
 * relative path. Expected values are Linux paths.
 */
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "module_harness.hpp"
#include "modules.hpp"
#include "trellis/base_directories.hpp"

namespace trellis::modules {
namespace {

namespace fs = std::filesystem;

struct FakeSystem {
  // The transparent comparator lets find() take a string_view without building a string.
  std::map<std::string, std::string, std::less<>> environment;
  std::map<fs::path, std::string> files;
  // No value stands for a user without a home folder in the user database.
  std::optional<std::string> accountHome = std::nullopt;

  // The callbacks capture `this`, so the FakeSystem must outlive whatever holds the returned
  // sources. Their order is fixed by DirectorySources: variable, file, program path, account home.
  DirectorySources sources() const {
    return {
        [this](std::string_view name) -> std::optional<std::string> {
          const auto found = environment.find(name);
          // An unset variable gives no value, while one set to "" gives an empty string. The tests
          // rely on the difference: an empty HOME is an error, a missing one falls back to the
          // user database.
          if (found == environment.end()) return std::nullopt;
          return found->second;
        },
        [this](const fs::path& file) -> std::optional<std::string> {
          const auto found = files.find(file);
          if (found == files.end()) return std::nullopt;
          return found->second;
        },
        []() -> Expected<fs::path> { return fs::path("/opt/sample/bin/sample"); },
        [this] { return accountHome; },
    };
  }
};

std::string directory(const FakeSystem& system, BaseDirectory kind) {
  auto result = baseDirectory(kind, "test.sample.app", system.sources());
  return result ? result->string() : "error: " + result.error().message;
}

// Without user-dirs.dirs only the desktop has a user folder, as GLib has it.
TEST(BaseDirectories, DefaultsBelowHome) {
  const FakeSystem system{{{"HOME", "/home/ana"}}, {}};
  // Builds the error expected for a user folder that has no default, so the table below can list
  // it beside real paths.
  const auto unset = [](std::string_view key) {
    return "error: the user has no such folder: user-dirs.dirs does not set " + std::string(key);
  };
  const std::map<BaseDirectory, std::string> expected = {
      {BaseDirectory::Audio, unset("XDG_MUSIC_DIR")},
      {BaseDirectory::Cache, "/home/ana/.cache"},
      {BaseDirectory::Config, "/home/ana/.config"},
      {BaseDirectory::Data, "/home/ana/.local/share"},
      {BaseDirectory::LocalData, "/home/ana/.local/share"},
      {BaseDirectory::Document, unset("XDG_DOCUMENTS_DIR")},
      {BaseDirectory::Download, unset("XDG_DOWNLOAD_DIR")},
      {BaseDirectory::Picture, unset("XDG_PICTURES_DIR")},
      {BaseDirectory::Public, unset("XDG_PUBLICSHARE_DIR")},
      {BaseDirectory::Video, unset("XDG_VIDEOS_DIR")},
      {BaseDirectory::Resource, "/opt/sample/bin"},
      {BaseDirectory::Temp, "/tmp"},
      {BaseDirectory::AppConfig, "/home/ana/.config/test.sample.app"},
      {BaseDirectory::AppData, "/home/ana/.local/share/test.sample.app"},
      {BaseDirectory::AppLocalData, "/home/ana/.local/share/test.sample.app"},
      {BaseDirectory::AppCache, "/home/ana/.cache/test.sample.app"},
      {BaseDirectory::AppLog, "/home/ana/.local/share/test.sample.app/logs"},
      {BaseDirectory::Desktop, "/home/ana/Desktop"},
      {BaseDirectory::Executable, "/home/ana/.local/bin"},
      {BaseDirectory::Font, "/home/ana/.local/share/fonts"},
      {BaseDirectory::Home, "/home/ana"},
      {BaseDirectory::Runtime, "/home/ana/.cache"},  // no XDG_RUNTIME_DIR: the cache folder
      {BaseDirectory::Template, unset("XDG_TEMPLATES_DIR")},
  };
  // The kinds are numbered from 1, so the last number equals the count, 23. A kind added without a
  // row here fails at this line.
  ASSERT_EQ(expected.size(), kLastBaseDirectory);
  for (const auto& [kind, path] : expected) {
    SCOPED_TRACE(static_cast<int>(kind));
    EXPECT_EQ(directory(system, kind), path);
  }
}

// Set and absolute counts; empty is unset; relative is refused, never taken from the working
// directory.
TEST(BaseDirectories, XdgVariablesCountWhenSetAndAbsolute) {
  // One variable for each outcome: absolute values are used, "relative/cache" is refused, and the
  // empty XDG_BIN_HOME leaves the default in force.
  const FakeSystem system{{{"HOME", "/home/ana"},
                           {"XDG_CONFIG_HOME", "/cfg"},
                           {"XDG_DATA_HOME", "/data"},
                           {"XDG_CACHE_HOME", "relative/cache"},
                           {"XDG_RUNTIME_DIR", "/run/user/1000"},
                           {"XDG_BIN_HOME", ""},
                           {"TMPDIR", "/var/tmp"}},
                          {}};
  EXPECT_EQ(directory(system, BaseDirectory::AppConfig), "/cfg/test.sample.app");
  // Fonts have no variable of their own here; the folder follows XDG_DATA_HOME, just as AppConfig
  // follows XDG_CONFIG_HOME.
  EXPECT_EQ(directory(system, BaseDirectory::Font), "/data/fonts");
  // A relative value gives an error instead of quietly falling back to ~/.cache.
  EXPECT_EQ(directory(system, BaseDirectory::Cache),
            "error: XDG_CACHE_HOME is not an absolute path: \"relative/cache\"");
  EXPECT_EQ(directory(system, BaseDirectory::Runtime), "/run/user/1000");
  EXPECT_EQ(directory(system, BaseDirectory::Executable), "/home/ana/.local/bin");
  EXPECT_EQ(directory(system, BaseDirectory::Temp), "/var/tmp");
  const FakeSystem relativeTemp{{{"HOME", "/home/ana"}, {"TMPDIR", "tmp"}}, {}};
  EXPECT_EQ(directory(relativeTemp, BaseDirectory::Temp),
            "error: TMPDIR is not an absolute path: \"tmp\"");
}

TEST(BaseDirectories, UserDirectoriesFromTheUserDirsFile) {
  // The file is looked up in the config folder, so with XDG_CONFIG_HOME set it must be found at
  // /cfg/user-dirs.dirs and not below /home/ana/.config.
  const FakeSystem system{{{"HOME", "/home/ana"}, {"XDG_CONFIG_HOME", "/cfg"}},
                          {{"/cfg/user-dirs.dirs",
                            "# written by xdg-user-dirs-update\n"
                            "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
                            " \tXDG_MUSIC_DIR = \"/srv/music/\"\n"
                            "XDG_DOWNLOAD_DIR=\"$HOME/\"\n"
                            "XDG_VIDEOS_DIR=\"$HOME/Videos\n"
                            "XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n"
                            "XDG_DOCUMENTS_DIR=\"$HOME/Later\"\n"
                            "XDG_PICTURES_DIR=\"Pictures\"\n"
                            "XDG_TEMPLATES_DIR=\"$HOME//a//b\"\n"
                            "XDG_PUBLICSHARE_DIR=\"/\"\n"}}};
  EXPECT_EQ(directory(system, BaseDirectory::Desktop), "/home/ana/Schreibtisch");
  // Blanks before the key and around "=" are tolerated, and the trailing separator of
  // "/srv/music/" is dropped.
  EXPECT_EQ(directory(system, BaseDirectory::Audio), "/srv/music");
  // "$HOME/" with nothing after it means the home folder itself.
  EXPECT_EQ(directory(system, BaseDirectory::Download), "/home/ana");
  EXPECT_EQ(directory(system, BaseDirectory::Document), "/home/ana/Later");  // the last line
  // Only the separators right after $HOME collapse: "$HOME//a//b" becomes "/home/ana/a//b", with
  // the inner pair kept.
  EXPECT_EQ(directory(system, BaseDirectory::Template), "/home/ana/a//b");
  // An unterminated value and one neither absolute nor below $HOME set nothing.
  EXPECT_EQ(directory(system, BaseDirectory::Video),
            "error: the user has no such folder: user-dirs.dirs does not set XDG_VIDEOS_DIR");
  EXPECT_EQ(directory(system, BaseDirectory::Picture),
            "error: the user has no such folder: user-dirs.dirs does not set XDG_PICTURES_DIR");
  // Dropping the trailing separator from "/" leaves an empty value, which then fails the test for
  // an absolute path; hence the empty quotes in the message.
  EXPECT_EQ(directory(system, BaseDirectory::Public),
            "error: XDG_PUBLICSHARE_DIR is not an absolute path: \"\"");
}

TEST(BaseDirectories, HomeFromHomeElseTheUserDatabase) {
  struct Case {
    FakeSystem system;
    std::string appData;
  };
  // HOME wins over the database whenever it is set, even to a bad value: "home/ana" and "" give
  // errors although "/home/db" is available. In the last row an absolute XDG_DATA_HOME settles the
  // answer, so the empty HOME does no harm.
  const std::vector<Case> cases = {
      {{{{"HOME", "/home/ana"}}, {}, "/home/db"}, "/home/ana/.local/share/test.sample.app"},
      {{{}, {}, "/home/db"}, "/home/db/.local/share/test.sample.app"},
      {{{{"HOME", "/home/ana//"}}, {}}, "/home/ana/.local/share/test.sample.app"},
      {{{}, {}},
       "error: the home directory is unknown: HOME is not set and the user has no home folder"},
      {{{{"HOME", "home/ana"}}, {}, "/home/db"},
       "error: HOME is not an absolute path: \"home/ana\""},
      {{{{"HOME", ""}}, {}, "/home/db"}, "error: HOME is not an absolute path: \"\""},
      {{{{"HOME", ""}, {"XDG_DATA_HOME", "/data"}}, {}}, "/data/test.sample.app"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.appData);
    EXPECT_EQ(directory(c.system, BaseDirectory::AppData), c.appData);
    // The temporary folder does not depend on the home directory, so it resolves even in the rows
    // where HOME is unusable.
    EXPECT_EQ(directory(c.system, BaseDirectory::Temp), "/tmp");
  }
}

TEST(PathModule, ResolveDirectoryCommand) {
  const FakeSystem system{{{"HOME", "/home/ana"}}, {}};
  AppContext context;
  context.settings.appId = "test.sample.app";
  testing::ModuleHarness harness(std::move(context));
  // The module works from callbacks into `system`, which is declared earlier and so is destroyed
  // after it.
  auto module = makePathModule(system.sources());
  struct Case {
    nlohmann::json args;
    nlohmann::json reply;
  };
  const std::string outside =
      "invalid argument `path`: expected a relative path that stays inside the base directory";
  const std::string badDirectory =
      "invalid argument `directory`: expected a base directory number from 1 to 23";
  // Number 14 answers with the app's data folder and 21 with home. "a/../b/" stays inside and
  // loses its trailing separator, and an empty path gives the base itself. "db/../../x" enters one
  // folder and climbs two, so it is refused, as is an absolute path. The numbers 0 and 24 sit just
  // outside the range, and the string "Home" gets the same message as they do.
  for (const Case& c : std::vector<Case>{
           {{{"directory", 14}}, testing::ok("/home/ana/.local/share/test.sample.app")},
           {{{"directory", 14}, {"path", "db/main.sqlite"}},
            testing::ok("/home/ana/.local/share/test.sample.app/db/main.sqlite")},
           {{{"directory", 21}, {"path", "a/../b/"}}, testing::ok("/home/ana/b")},
           {{{"directory", 21}, {"path", ""}}, testing::ok("/home/ana")},
           {{{"directory", 21}, {"path", "/etc/passwd"}}, testing::err(outside)},
           {{{"directory", 14}, {"path", "../../../../etc/passwd"}}, testing::err(outside)},
           {{{"directory", 14}, {"path", "db/../../x"}}, testing::err(outside)},
           {{{"directory", 21}, {"path", ".."}}, testing::err(outside)},
           {{{"directory", 14}, {"path", "db/../logs/./a"}},
            testing::ok("/home/ana/.local/share/test.sample.app/logs/a")},
           {{{"directory", 0}}, testing::err(badDirectory)},
           {{{"directory", 24}}, testing::err(badDirectory)},
           {{{"directory", "Home"}}, testing::err(badDirectory)},
           {nlohmann::json::object(), testing::err("missing required argument `directory`")},
       }) {
    SCOPED_TRACE(c.args.dump());
    EXPECT_EQ(harness.call(*module, "resolve_directory", c.args), c.reply);
  }
}

}  // namespace
}  // namespace trellis::modules
