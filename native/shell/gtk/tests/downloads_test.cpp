// Where a download is written and how it reaches the Downloads folder: never over a file the
// user has, whatever name the engine writes under and whatever appears while it runs.
#include "downloads.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>

namespace trellis::gtk {
namespace {

class DownloadsFolder : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "downloads-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  void write(const std::filesystem::path& path, std::string_view text) {
    std::ofstream(path, std::ios::binary) << text;
  }
  std::string read(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  std::set<std::string> entries() {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder_)) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }
  // What the engine does with a destination: writes a name of its own beside it, then renames.
  void engineWrites(const DownloadTarget& target, std::string_view text) {
    const std::filesystem::path temporary = target.partial().string() + ".wkdownload";
    write(temporary, text);
    std::filesystem::rename(temporary, target.partial());
  }

  std::filesystem::path folder_;
};

// The user's files, including ones named like anything the engine or an older version of this
// program writes, are never opened for writing; the new file takes the next free name.
TEST_F(DownloadsFolder, NoFileTheUserHasIsWrittenOrReplaced) {
  const struct {
    const char* name;
    std::set<std::string> present;  // the user's files, each holding its own name
    std::string saved;
  } cases[] = {
      {"an empty folder", {}, "report.csv"},
      {"the same name", {"report.csv"}, "report (1).csv"},
      {"the engine's temporary names",
       {"report.csv.wkdownload", "report.csv.part", "report.csv.part.wkdownload"},
       "report.csv"},
      {"the name and its first alternative", {"report.csv", "report (1).csv"}, "report (2).csv"},
  };
  for (const auto& [name, present, saved] : cases) {
    SCOPED_TRACE(name);
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directory(folder_);
    for (const std::string& file : present) write(folder_ / file, file);

    Expected<DownloadTarget> target = reserveDownload(folder_, "report.csv");
    ASSERT_TRUE(target) << target.error().message;
    EXPECT_TRUE(std::filesystem::is_empty(target->staging));
    engineWrites(*target, "new");
    Expected<std::filesystem::path> done = completeDownload(*target);
    ASSERT_TRUE(done) << done.error().message;

    EXPECT_EQ(*done, folder_ / saved);
    EXPECT_EQ(read(*done), "new");
    for (const std::string& file : present) EXPECT_EQ(read(folder_ / file), file);
    std::set<std::string> expected = present;
    expected.insert(saved);
    EXPECT_EQ(entries(), expected);  // the staging folder is gone
  }
}

TEST_F(DownloadsFolder, AFileThatAppearsUnderTheFinalNameWhileADownloadRunsIsKept) {
  Expected<DownloadTarget> target = reserveDownload(folder_, "report.csv");
  ASSERT_TRUE(target) << target.error().message;
  engineWrites(*target, "downloaded");
  write(folder_ / "report.csv", "the user's");

  Expected<std::filesystem::path> done = completeDownload(*target);
  ASSERT_TRUE(done) << done.error().message;
  EXPECT_EQ(*done, folder_ / "report (1).csv");
  EXPECT_EQ(read(folder_ / "report.csv"), "the user's");
  EXPECT_EQ(read(folder_ / "report (1).csv"), "downloaded");
}

TEST_F(DownloadsFolder, TwoDownloadsOfOneNameStartedTogetherGetTwoFiles) {
  Expected<DownloadTarget> first = reserveDownload(folder_, "report.csv");
  Expected<DownloadTarget> second = reserveDownload(folder_, "report.csv");
  ASSERT_TRUE(first && second);
  EXPECT_NE(first->partial(), second->partial());
  engineWrites(*first, "first");
  engineWrites(*second, "second");
  ASSERT_TRUE(completeDownload(*second));
  ASSERT_TRUE(completeDownload(*first));
  EXPECT_EQ(read(folder_ / "report.csv"), "second");
  EXPECT_EQ(read(folder_ / "report (1).csv"), "first");
  EXPECT_EQ(entries(), (std::set<std::string>{"report.csv", "report (1).csv"}));
}

TEST_F(DownloadsFolder, ADiscardedDownloadLeavesNothing) {
  Expected<DownloadTarget> target = reserveDownload(folder_, "report.csv");
  ASSERT_TRUE(target);
  write(target->partial().string() + ".wkdownload", "half");
  discardDownload(*target);
  EXPECT_TRUE(std::filesystem::is_empty(folder_));
}

}  // namespace
}  // namespace trellis::gtk
