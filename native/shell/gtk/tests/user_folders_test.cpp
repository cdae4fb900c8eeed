// The core's user folders against GLib's, environment by environment. GLib reads the
// environment once per process and keeps what it read, so each environment is tried in a child
// process of its own, which asks both and reports back; the working directory there is an empty
// folder, so a relative path GLib would read from finds nothing.
#include <gtest/gtest.h>

#include <glib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "trellis/base_directories.hpp"

namespace trellis::gtk {
namespace {

namespace fs = std::filesystem;
using modules::BaseDirectory;

// One folder as each side names it: an absolute path, or how it is missing.
struct Answers {
  std::string core;
  std::string glib;
};

struct Folder {
  BaseDirectory kind;
  const char* (*glib)();
};

const std::vector<Folder>& foldersGlibNames() {
  static const std::vector<Folder> folders = {
      {BaseDirectory::Home, [] { return g_get_home_dir(); }},
      {BaseDirectory::Data, [] { return g_get_user_data_dir(); }},
      {BaseDirectory::Config, [] { return g_get_user_config_dir(); }},
      {BaseDirectory::Cache, [] { return g_get_user_cache_dir(); }},
      {BaseDirectory::Runtime, [] { return g_get_user_runtime_dir(); }},
      {BaseDirectory::Temp, [] { return g_get_tmp_dir(); }},
      {BaseDirectory::Desktop, [] { return g_get_user_special_dir(G_USER_DIRECTORY_DESKTOP); }},
      {BaseDirectory::Document, [] { return g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS); }},
      {BaseDirectory::Download, [] { return g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD); }},
      {BaseDirectory::Audio, [] { return g_get_user_special_dir(G_USER_DIRECTORY_MUSIC); }},
      {BaseDirectory::Picture, [] { return g_get_user_special_dir(G_USER_DIRECTORY_PICTURES); }},
      {BaseDirectory::Public, [] { return g_get_user_special_dir(G_USER_DIRECTORY_PUBLIC_SHARE); }},
      {BaseDirectory::Template, [] { return g_get_user_special_dir(G_USER_DIRECTORY_TEMPLATES); }},
      {BaseDirectory::Video, [] { return g_get_user_special_dir(G_USER_DIRECTORY_VIDEOS); }},
  };
  return folders;
}

const char* const kVariables[] = {"HOME",           "XDG_DATA_HOME",   "XDG_CONFIG_HOME",
                                  "XDG_CACHE_HOME", "XDG_RUNTIME_DIR", "TMPDIR"};
using Environment = std::map<std::string, std::string>;  // an absent variable is unset

// Runs in the child: the environment set, both sides asked, one "core\tglib" line per folder.
std::string askBoth(const Environment& environment, const fs::path& workingDirectory) {
  for (const char* name : kVariables) {
    const auto value = environment.find(name);
    if (value == environment.end()) {
      unsetenv(name);
    } else {
      setenv(name, value->second.c_str(), 1);
    }
  }
  if (chdir(workingDirectory.c_str()) != 0) return "chdir failed\n";
  const modules::DirectorySources sources = modules::processDirectorySources();
  std::string lines;
  for (const Folder& folder : foldersGlibNames()) {
    auto core = modules::systemDirectory(folder.kind, sources);
    const char* glib = folder.glib();
    lines += core ? core->string() : "error";
    lines += '\t';
    lines += glib ? glib : "none";
    lines += '\n';
  }
  // The entry the program's download handling uses reads the same source.
  auto download = modules::downloadDirectory();
  const char* glibDownload = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  lines += download ? download->string() : "error";
  lines += '\t';
  lines += glibDownload ? glibDownload : "none";
  lines += '\n';
  return lines;
}

std::vector<Answers> inChildProcess(const Environment& environment,
                                    const fs::path& workingDirectory) {
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return {};
  const pid_t child = fork();
  if (child == 0) {
    close(pipeEnds[0]);
    const std::string lines = askBoth(environment, workingDirectory);
    const bool written =
        write(pipeEnds[1], lines.data(), lines.size()) == static_cast<ssize_t>(lines.size());
    _exit(written ? 0 : 1);
  }
  close(pipeEnds[1]);
  std::string text;
  char buffer[4096];
  for (ssize_t got; (got = read(pipeEnds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, got);
  close(pipeEnds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  std::vector<Answers> answers;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string line = text.substr(start, end - start);
    const std::size_t tab = line.find('\t');
    answers.push_back({line.substr(0, tab), line.substr(tab + 1)});
  }
  return answers;
}

void writeFile(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file) << text;
}

// The core names a folder exactly as GLib does whenever GLib's answer is an absolute path; where
// GLib's is relative (to be taken from the working directory) or missing, the core refuses.
TEST(UserFolders, SameAsGlibOrRefusedWhereGlibsAnswerIsNotAbsolute) {
  char name[] = "/tmp/trellis-folders-XXXXXX";
  const fs::path root = mkdtemp(name);
  const std::string ana = (root / "ana").string();
  const std::string bob = (root / "bob").string();
  writeFile(root / "ana/.config/user-dirs.dirs",
            "# written by hand\n"
            "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n"
            " \tXDG_MUSIC_DIR = \"/srv/music/\"\n"
            "XDG_DOWNLOAD_DIR=\"$HOME/\"\n"
            "XDG_VIDEOS_DIR=\"$HOME/Videos\n"
            "XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n"
            "XDG_DOCUMENTS_DIR=\"$HOME/Later\"\n"
            "XDG_PICTURES_DIR=\"Pictures\"\n"
            "XDG_TEMPLATES_DIR=\"$HOMEtpl//a\"\n"
            "XDG_PUBLICSHARE_DIR=\"/\"\n");
  writeFile(root / "cfg/user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"/srv/downloads\"\n");
  fs::create_directories(root / "bob");
  fs::create_directories(root / "empty");
  // A user-dirs.dirs where a relative XDG_CONFIG_HOME would find it from the root, not from the
  // empty working directory: neither side may read it.
  writeFile(root / "rel-cfg/user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"/srv/elsewhere\"\n");

  const std::vector<Environment> environments = {
      {{"HOME", ana}},
      {{"HOME", ana + "//"}},
      {},  // HOME unset: the user database's home folder
      {{"HOME", ""}},
      {{"HOME", "relative/home"}},
      {{"HOME", ""}, {"XDG_DATA_HOME", "/data"}, {"XDG_CONFIG_HOME", (root / "cfg").string()}},
      {{"HOME", bob},
       {"XDG_DATA_HOME", "/data/"},
       {"XDG_CONFIG_HOME", (root / "cfg").string()},
       {"XDG_CACHE_HOME", "/cache"},
       {"XDG_RUNTIME_DIR", "/run/user/7"},
       {"TMPDIR", "/var/tmp"}},
      {{"HOME", bob},
       {"XDG_DATA_HOME", ""},
       {"XDG_CONFIG_HOME", ""},
       {"XDG_CACHE_HOME", ""},
       {"XDG_RUNTIME_DIR", ""},
       {"TMPDIR", ""}},
      {{"HOME", ana},
       {"XDG_DATA_HOME", "data"},
       {"XDG_CONFIG_HOME", "rel-cfg"},
       {"XDG_CACHE_HOME", "./cache"},
       {"XDG_RUNTIME_DIR", "run"},
       {"TMPDIR", "tmp"}},
      {{"HOME", ana}, {"XDG_CACHE_HOME", "cache"}},  // the runtime folder falls back to it
  };
  std::size_t agreed = 0;
  std::size_t refused = 0;
  for (const Environment& environment : environments) {
    SCOPED_TRACE(::testing::PrintToString(environment));
    const std::vector<Answers> answers = inChildProcess(environment, root / "empty");
    ASSERT_EQ(answers.size(), foldersGlibNames().size() + 1);
    for (std::size_t i = 0; i < answers.size(); ++i) {
      SCOPED_TRACE(i < foldersGlibNames().size() ? static_cast<int>(foldersGlibNames()[i].kind)
                                                 : -1);  // -1: downloadDirectory()
      const Answers& a = answers[i];
      if (a.glib.starts_with('/')) {
        EXPECT_EQ(a.core, a.glib);
        ++agreed;
      } else {
        EXPECT_EQ(a.core, "error") << "GLib's answer: " << a.glib;
        ++refused;
      }
    }
  }
  // Both kinds of answer were seen, so the table tried what it meant to.
  EXPECT_GT(agreed, 0u);
  EXPECT_GT(refused, 0u);
  fs::remove_all(root);
}

}  // namespace
}  // namespace trellis::gtk
