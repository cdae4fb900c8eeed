#include <map>
#include <string>

#include <gtest/gtest.h>

#include "base_directories.hpp"
#include "module_factories.hpp"
#include "module_harness.hpp"

namespace trellis::modules {
namespace {

namespace fs = std::filesystem;

struct FakeSystem {
  std::map<std::string, std::string, std::less<>> environment;
  std::map<fs::path, std::string> files;

  DirectorySources sources() const {
    return {
        [this](std::string_view name) -> std::optional<std::string> {
          const auto found = environment.find(name);
          if (found == environment.end()) return std::nullopt;
          return found->second;
        },
        [this](const fs::path& file) -> std::optional<std::string> {
          const auto found = files.find(file);
          if (found == files.end()) return std::nullopt;
          return found->second;
        },
        []() -> Expected<fs::path> { return fs::path("/opt/sample/bin/sample"); },
    };
  }
};

std::string directory(const FakeSystem& system, BaseDirectory kind) {
  auto result = baseDirectory(kind, "test.sample.app", system.sources());
  return result ? result->string() : "error: " + result.error().message;
}

TEST(BaseDirectories, DefaultsBelowHome) {
  const FakeSystem system{{{"HOME", "/home/ana"}}, {}};
  const std::map<BaseDirectory, std::string> expected = {
      {BaseDirectory::Audio, "/home/ana/Music"},
      {BaseDirectory::Cache, "/home/ana/.cache"},
      {BaseDirectory::Config, "/home/ana/.config"},
      {BaseDirectory::Data, "/home/ana/.local/share"},
      {BaseDirectory::LocalData, "/home/ana/.local/share"},
      {BaseDirectory::Document, "/home/ana/Documents"},
      {BaseDirectory::Download, "/home/ana/Downloads"},
      {BaseDirectory::Picture, "/home/ana/Pictures"},
      {BaseDirectory::Public, "/home/ana/Public"},
      {BaseDirectory::Video, "/home/ana/Videos"},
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
      {BaseDirectory::Runtime,
       "error: the runtime directory is unknown: XDG_RUNTIME_DIR is not set"},
      {BaseDirectory::Template, "/home/ana/Templates"},
  };
  ASSERT_EQ(expected.size(), kLastBaseDirectory);
  for (const auto& [kind, path] : expected) {
    SCOPED_TRACE(static_cast<int>(kind));
    EXPECT_EQ(directory(system, kind), path);
  }
}

TEST(BaseDirectories, XdgVariablesWinWhenAbsolute) {
  const FakeSystem system{{{"HOME", "/home/ana"},
                           {"XDG_CONFIG_HOME", "/cfg"},
                           {"XDG_DATA_HOME", "/data"},
                           {"XDG_CACHE_HOME", "relative/cache"},
                           {"XDG_RUNTIME_DIR", "/run/user/1000"},
                           {"XDG_BIN_HOME", ""},
                           {"TMPDIR", "/var/tmp"}},
                          {}};
  EXPECT_EQ(directory(system, BaseDirectory::AppConfig), "/cfg/test.sample.app");
  EXPECT_EQ(directory(system, BaseDirectory::Font), "/data/fonts");
  EXPECT_EQ(directory(system, BaseDirectory::Cache), "/home/ana/.cache");
  EXPECT_EQ(directory(system, BaseDirectory::Runtime), "/run/user/1000");
  EXPECT_EQ(directory(system, BaseDirectory::Executable), "/home/ana/.local/bin");
  EXPECT_EQ(directory(system, BaseDirectory::Temp), "/var/tmp");
}

TEST(BaseDirectories, UserDirectoriesFromTheUserDirsFile) {
  const FakeSystem system{{{"HOME", "/home/ana"}, {"XDG_CONFIG_HOME", "/cfg"}},
                          {{"/cfg/user-dirs.dirs",
                            "# written by xdg-user-dirs-update\n"
                            "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
                            "XDG_MUSIC_DIR=\"/srv/music\"\n"
                            "XDG_DOWNLOAD_DIR=\"$HOME/\"\n"
                            "XDG_VIDEOS_DIR=\"$HOME/Videos\n"}}};
  EXPECT_EQ(directory(system, BaseDirectory::Desktop), "/home/ana/Schreibtisch");
  EXPECT_EQ(directory(system, BaseDirectory::Audio), "/srv/music");
  EXPECT_EQ(directory(system, BaseDirectory::Download), "/home/ana");
  EXPECT_EQ(directory(system, BaseDirectory::Video), "/home/ana/Videos");  // unterminated line
  EXPECT_EQ(directory(system, BaseDirectory::Picture), "/home/ana/Pictures");
}

TEST(BaseDirectories, WithoutAHome) {
  const FakeSystem system{{{"HOME", "home/ana"}}, {}};
  EXPECT_EQ(directory(system, BaseDirectory::AppData),
            "error: the home directory is unknown: HOME is not set to an absolute path");
  EXPECT_EQ(directory(system, BaseDirectory::Temp), "/tmp");
}

TEST(PathModule, ResolveDirectoryCommand) {
  const FakeSystem system{{{"HOME", "/home/ana"}}, {}};
  AppContext context;
  context.settings.appId = "test.sample.app";
  testing::ModuleHarness harness(std::move(context));
  auto module = makePathModule(system.sources());
  struct Case {
    nlohmann::json args;
    nlohmann::json reply;
  };
  const std::string outside =
      "invalid argument `path`: expected a relative path that stays inside the base directory";
  const std::string badDirectory =
      "invalid argument `directory`: expected a base directory number from 1 to 23";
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
