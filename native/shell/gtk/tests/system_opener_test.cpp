// The desktop opener when no file manager answers on the session bus (the test runs on a private
// bus with nothing on it). The folder fallback must only ever open an existing folder: every
// other target is refused before any program runs. A recording program stands in as the handler
// of folders and of the fixture files' types, so an opened target shows up in its log.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "trellis/gtk/system_opener.hpp"
#include "trellis/opener.hpp"

namespace trellis::gtk {
namespace {

namespace fs = std::filesystem;

void writeFile(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file) << text;
}

std::string readFile(const fs::path& file) {
  std::ifstream in(file);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class DesktopOpenerWithoutFileManager : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    char name[] = "/tmp/trellis-opener-XXXXXX";
    root_ = new fs::path(mkdtemp(name));
    const fs::path recorder = *root_ / "recorder.sh";
    writeFile(recorder, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + log().string() + "'\n");
    fs::permissions(recorder, fs::perms::owner_all);
    writeFile(*root_ / "data/applications/recorder.desktop",
              "[Desktop Entry]\nType=Application\nName=Recorder\nExec=" + recorder.string() +
                  " %f\nMimeType=inode/directory;text/plain;application/octet-stream;\n");
    writeFile(*root_ / "config/mimeapps.list",
              "[Default Applications]\ninode/directory=recorder.desktop\n"
              "text/plain=recorder.desktop\napplication/octet-stream=recorder.desktop\n");
    // Set before GLib first reads them: it keeps what it read for the life of the process.
    setenv("XDG_DATA_HOME", (*root_ / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (*root_ / "config").c_str(), 1);
    unsetenv("XDG_CURRENT_DESKTOP");

    writeFile(*root_ / "files/notes.txt", "not a folder\n");
    fs::create_directories(*root_ / "files/folder");
    fs::create_symlink(*root_ / "files/notes.txt", *root_ / "files/link-to-notes");
  }
  static void TearDownTestSuite() {
    fs::remove_all(*root_);
    delete root_;
  }

  static fs::path log() { return *root_ / "opened.log"; }
  static fs::path files() { return *root_ / "files"; }

  // What the recorder was started with, once `expected` lines are there or after a few seconds.
  static std::string opened(std::size_t expected) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::string text = readFile(log());
    while (static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) < expected &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      text = readFile(log());
    }
    return text;
  }

  static fs::path* root_;
};

fs::path* DesktopOpenerWithoutFileManager::root_ = nullptr;

// The attack: a path "inside" a file makes that file the folder to show.
TEST_F(DesktopOpenerWithoutFileManager, RefusesEverythingButAnExistingFolder) {
  struct Case {
    fs::path item;
    std::string folder;  // as the refusal names it
  };
  const Case cases[] = {
      {files() / "notes.txt/x", (files() / "notes.txt").string()},
      {files() / "notes.txt/..", (files() / "notes.txt").string()},
      {files() / "link-to-notes/x", (files() / "link-to-notes").string()},
      {files() / "missing/x", (files() / "missing").string()},
  };
  auto opener = makeSystemOpener();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item.string());
    auto reply = revealItemInDirCommand(nlohmann::json{{"paths", {c.item.string()}}}, *opener);
    EXPECT_FALSE(reply);
    if (!reply) {
      EXPECT_EQ(reply.error().message,
                "cannot show " + c.folder + ": it is not an existing folder");
    }
  }
  // A folder revealed afterwards is the first and only thing the recorder ever sees.
  const fs::path folder = files() / "folder";
  auto reply =
      revealItemInDirCommand(nlohmann::json{{"paths", {(folder / "a").string()}}}, *opener);
  ASSERT_TRUE(reply) << reply.error().message;
  EXPECT_EQ(opened(1), folder.string() + "\n");
}

}  // namespace
}  // namespace trellis::gtk
