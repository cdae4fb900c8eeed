/*
 * Checks how a name suggested for a download becomes a plain file name, and how that name is
 * varied by a number. The first two tests cover cleaning: a table of exact results, then a set of
 * path tricks checked by joining the result to a folder. The others cover the byte limit and where
 * the number goes.
 */
#include "trellis/live/download_names.hpp"

#include <gtest/gtest.h>

#include <filesystem>

namespace trellis {
namespace {

// Both slash kinds separate folders, and only the last part counts: "../../.bashrc" becomes
// "bashrc". A name with nothing left becomes "download". Device names get an underscore even with
// an extension, while "lpt0" and "console" merely resemble them.
TEST(DownloadNames, SuggestedNamesAreMadeSafe) {
  const struct {
    std::string_view suggested;
    std::string_view expected;
  } cases[] = {
      {"report.csv", "report.csv"},
      {"отчёт за май.pdf", "отчёт за май.pdf"},
      {"../../.bashrc", "bashrc"},
      {"..", "download"},
      {"...", "download"},
      {"", "download"},
      {"/etc/passwd", "passwd"},
      {"C:\\Windows\\win.ini", "win.ini"},
      {"dir/", "download"},
      {"a\\..\\..\\b.txt", "b.txt"},
      {"tab\there\nand\rcontrols\x7f.txt", "tabhereandcontrols.txt"},
      {"invoice\u202Efdp.exe", "invoicefdp.exe"},
      {"line\u2028para\u2029graph.txt", "lineparagraph.txt"},
      {"\uFEFFbom.txt", "bom.txt"},
      {"arabic\u061Cmark\u2066iso\u2069late.txt", "arabicmarkisolate.txt"},
      {"zero\u200Bwidth\u2060joiner\u00ADsoft.txt", "zerowidthjoinersoft.txt"},
      {"old\u206Aformat\u206F\uFFF9marks.txt", "oldformatmarks.txt"},
      {"family \U0001F468\u200D\U0001F467.png", "family \U0001F468\u200D\U0001F467.png"},
      {"what?<is>*this|\"\":.txt", "what__is__this____.txt"},
      {"  spaced out . ", "spaced out"},
      {"name.", "name"},
      {"CON", "_CON"},
      {"nul.txt", "_nul.txt"},
      {"Com7.tar.gz", "_Com7.tar.gz"},
      {"lpt0.txt", "lpt0.txt"},
      {"console.log", "console.log"},
      {std::string_view("zero\0byte.bin", 13), "zerobyte.bin"},
      {"bad\xff\xfe.bin", "bad\xEF\xBF\xBD\xEF\xBF\xBD.bin"},
  };
  for (const auto& [suggested, expected] : cases) {
    SCOPED_TRACE(suggested);
    EXPECT_EQ(sanitiseDownloadName(suggested), expected);
  }
}

TEST(DownloadNames, AnySanitisedNameStaysInsideTheFolder) {
  const std::filesystem::path folder = "/home/user/Downloads";
  for (std::string_view hostile : {"../../x", "..\\..\\x", "/abs", "C:x", "\\\\server\\share\\x",
                                   "~/x", ".", "./..", "a/../../..", "%2e%2e%2fx"}) {
    SCOPED_TRACE(hostile);
    const std::string name = sanitiseDownloadName(hostile);
    // Normalising is done on the text alone, with no disk access. A separator or ".." surviving in
    // the name would change the parent folder, and an absolute name would replace the folder
    // altogether.
    const std::filesystem::path joined = (folder / name).lexically_normal();
    EXPECT_EQ(joined.parent_path(), folder);
    EXPECT_EQ(joined.filename(), name);
  }
}

TEST(DownloadNames, LongNamesAreCutOnACharacterBoundaryKeepingTheExtension) {
  std::string longName;
  for (int i = 0; i < 150; ++i) longName += "ж";  // two bytes each
  // 300 bytes of letters plus 7 of extension; the cut has to come out of the letters, between two
  // whole ones.
  const std::string cut = sanitiseDownloadName(longName + ".tar.gz");
  EXPECT_LE(cut.size(), kMaxDownloadNameBytes);
  EXPECT_TRUE(cut.ends_with("ж.tar.gz")) << cut;
  EXPECT_EQ(sanitiseDownloadName(cut), cut);  // still valid UTF-8, nothing left to clean

  const std::string hugeExtension = "a." + std::string(300, 'x');
  // Here the extension alone has 301 bytes with its dot, so it cannot be kept whole and the name
  // fills the limit exactly.
  EXPECT_EQ(sanitiseDownloadName(hugeExtension).size(), kMaxDownloadNameBytes);
}

// Number 0 is the name itself. ".tar.gz" stays together as one extension, but in "v1.2.zip" only
// ".zip" counts.
TEST(DownloadNames, AlternativesAreNumberedBeforeTheExtension) {
  const struct {
    std::string_view name;
    unsigned n;
    std::string_view expected;
  } cases[] = {
      {"report.csv", 0, "report.csv"},       {"report.csv", 1, "report (1).csv"},
      {"report.csv", 12, "report (12).csv"}, {"archive.tar.gz", 2, "archive (2).tar.gz"},
      {"README", 1, "README (1)"},           {"v1.2.zip", 1, "v1.2 (1).zip"},
  };
  for (const auto& [name, n, expected] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(numberedName(name, n), expected);
  }
}

}  // namespace
}  // namespace trellis
