/*
 * Runs the path functions of path_ops.hpp over tables that pair an input with the exact string or
 * flag it must give. The preprocessor picks one set of tables for Windows and one for POSIX, both
 * under the same names, so the test bodies below are shared and a new row needs no new code.
 * Resolving is checked mostly against a fixed base; the last test alone depends on the working
 * directory of the process.
 */
#include <array>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "path_ops.hpp"

namespace trellis::modules {
namespace {

// One input and what five functions must return for it. The directory and base name are taken from
// the path as written, not from its normalized form: `a/./b/../c` normalizes to `a/c`, yet its
// directory is `a/./b/..`. The views point at string literals, so they outlive the tables.
struct OneArgumentCase {
  std::string_view path;
  std::string_view normalized;
  std::string_view dirname;
  std::string_view extname;
  std::string_view basename;
  bool absolute;
};

// Serves both joining and resolving. An empty `parts` is a real case: joining nothing gives `.`,
// resolving nothing gives the base itself.
struct PartsCase {
  std::vector<std::string_view> parts;
  std::string_view expected;
};

#ifdef _WIN32
// Drive letters, both separators read and the backslash written, drive-relative paths that are
// not absolute, and UTF-8 that survives the trip through the wide file-system API.
const std::vector<OneArgumentCase> kOneArgumentCases = {
    {"", ".", ".", "", "", false},
    {"C:\\", "C:\\", "C:\\", "", "", true},
    {"C:/a/b/c.txt", "C:\\a\\b\\c.txt", "C:/a/b", ".txt", "c.txt", true},
    {"C:\\a\\b\\", "C:\\a\\b\\", "C:\\a", "", "b", true},
    {"a\\.\\b\\..\\c", "a\\c", "a\\.\\b\\..", "", "c", false},
    {"C:\\..\\x", "C:\\x", "C:\\..", "", "x", true},
    {"\\rooted", "\\rooted", "\\", "", "rooted", false},
    {"C:relative", "C:relative", "C:", "", "relative", false},
    {"archive.tar.gz", "archive.tar.gz", ".", ".gz", "archive.tar.gz", false},
    {"C:\\h\xC3\xA9llo\\w\xC3\xB6rld.md", "C:\\h\xC3\xA9llo\\w\xC3\xB6rld.md", "C:\\h\xC3\xA9llo",
     ".md", "w\xC3\xB6rld.md", true},
};
// A later part that starts with a separator doesn't restart the path here: `a` and `/b` join to
// `a\b`. In the last row two of the three `..` cancel `b` and `a`, and the third has nothing left
// to cancel, so it stays.
const std::vector<PartsCase> kJoinCases = {
    {{}, "."},
    {{"a", "b", "c"}, "a\\b\\c"},
    {{"C:\\a", "b/c"}, "C:\\a\\b\\c"},
    {{"a", "/b"}, "a\\b"},
    {{"a\\b", "..\\..\\.."}, ".."},
};
// Absolute and with a drive, so the results don't depend on where the test runs, and two folders
// deep, so that four `..` climb past the root and must stop at `C:\`.
const char* const kResolveBase = "C:\\work\\app";
// Unlike joining, an absolute part discards all that came before it: with `D:\etc` the base and
// `a` are dropped and only `b` follows. A trailing separator is dropped too, so `x/` ends in
// `app\x`.
const std::vector<PartsCase> kResolveCases = {
    {{}, "C:\\work\\app"},
    {{"x/"}, "C:\\work\\app\\x"},
    {{"..", "y"}, "C:\\work\\y"},
    {{"a", "D:\\etc", "b"}, "D:\\etc\\b"},
    // A rooted part without a drive keeps the drive it is resolved against.
    {{"\\top"}, "C:\\top"},
    {{"../../../.."}, "C:\\"},
};
#else
// Normalizing keeps one trailing separator (`/a/b//` becomes `/a/b/`), while the directory and
// base name ignore it and give `/a` and `b`. A name whose only dot comes first, such as `.bashrc`,
// has no extension, but `name.` has the extension `.`. A `..` at the root of an absolute path is
// dropped, whereas leading ones in `../../x` are kept because the start is unknown.
const std::vector<OneArgumentCase> kOneArgumentCases = {
    {"", ".", ".", "", "", false},
    {".", ".", ".", "", ".", false},
    {"/", "/", "/", "", "", true},
    {"//", "/", "/", "", "", true},
    {"a", "a", ".", "", "a", false},
    {"a/b/c.txt", "a/b/c.txt", "a/b", ".txt", "c.txt", false},
    {"/a/b/", "/a/b/", "/a", "", "b", true},
    {"/a/b//", "/a/b/", "/a", "", "b", true},
    {"a/./b/../c", "a/c", "a/./b/..", "", "c", false},
    {"../../x", "../../x", "../..", "", "x", false},
    {"/../x", "/x", "/..", "", "x", true},
    {"a/..", ".", "a", "", "..", false},
    {".bashrc", ".bashrc", ".", "", ".bashrc", false},
    {"archive.tar.gz", "archive.tar.gz", ".", ".gz", "archive.tar.gz", false},
    {"name.", "name.", ".", ".", "name.", false},
    {"/dir.d/file", "/dir.d/file", "/dir.d", "", "file", true},
    {"x//y///z", "x/y/z", "x//y", "", "z", false},
    {"/h\xC3\xA9llo/w\xC3\xB6rld.md", "/h\xC3\xA9llo/w\xC3\xB6rld.md", "/h\xC3\xA9llo", ".md",
     "w\xC3\xB6rld.md", true},
};
// Empty parts add no separator: `a`, an empty part and `b` give `a/b`, and two empty parts give
// `.`. The trailing separator of the last part survives, as in `/a/b/`.
const std::vector<PartsCase> kJoinCases = {
    {{}, "."},
    {{"", ""}, "."},
    {{"a", "b", "c"}, "a/b/c"},
    {{"a", "/b"}, "a/b"},
    {{"/a/", "/b/"}, "/a/b/"},
    {{"a", "", "b"}, "a/b"},
    {{"a/b", "../../.."}, ".."},
    {{"/", ".."}, "/"},
};
const char* const kResolveBase = "/work/app";
// Working from the right shows the rule: in `a`, `/etc`, `b` the last absolute part is `/etc`, so
// the result is `/etc/b`. The empty part in the last row leaves the base in force, and the `.`
// segments and the trailing separator vanish.
const std::vector<PartsCase> kResolveCases = {
    {{}, "/work/app"},
    {{"x"}, "/work/app/x"},
    {{"x/"}, "/work/app/x"},
    {{"..", "y"}, "/work/y"},
    {{"a", "/etc", "b"}, "/etc/b"},
    {{"../../../.."}, "/"},
    {{"", "./z/./"}, "/work/app/z"},
};
#endif

TEST(PathOperations, OneArgumentOperations) {
  for (const OneArgumentCase& c : kOneArgumentCases) {
    SCOPED_TRACE(std::string("path \"") + std::string(c.path) + "\"");
    EXPECT_EQ(normalizePath(c.path), c.normalized);
    EXPECT_EQ(directoryName(c.path), c.dirname);
    EXPECT_EQ(extensionName(c.path), c.extname);
    // `std::nullopt` asks for the whole name with no suffix cut.
    EXPECT_EQ(baseName(c.path, std::nullopt), c.basename);
    EXPECT_EQ(isAbsolutePath(c.path), c.absolute);
  }
}

// Forward slashes separate on every platform, so one table serves both.
TEST(PathOperations, BasenameCutsASuffixOnlyWhenSomethingRemains) {
  struct Case {
    std::string_view path;
    std::string_view suffix;
    std::string_view expected;
  };
  // The suffix is matched as plain text, not as an extension, so cutting `html` leaves the dot in
  // `page.`. A name equal to the suffix is kept whole, and a trailing separator is set aside
  // before the cut.
  for (const Case& c : std::vector<Case>{{"/a/page.html", ".html", "page"},
                                         {"/a/page.html", "html", "page."},
                                         {"/a/.html", ".html", ".html"},
                                         {"/a/page.html", ".htm", "page.html"},
                                         {"/a/page.html/", ".html", "page"},
                                         {"page.html", "", "page.html"}}) {
    SCOPED_TRACE(std::string(c.path) + " minus " + std::string(c.suffix));
    EXPECT_EQ(baseName(c.path, c.suffix), c.expected);
  }
}

TEST(PathOperations, Join) {
  for (const PartsCase& c : kJoinCases) {
    SCOPED_TRACE(::testing::PrintToString(c.parts));
    EXPECT_EQ(joinPaths(c.parts), c.expected);
  }
}

TEST(PathOperations, ResolveAgainstABase) {
  for (const PartsCase& c : kResolveCases) {
    SCOPED_TRACE(::testing::PrintToString(c.parts));
    auto resolved = resolvePath(c.parts, pathFromUtf8(kResolveBase));
    // A failed resolve has no value to read, so this must stop the test before the dereference
    // below; rows after the failing one are then not run.
    ASSERT_TRUE(resolved) << resolved.error().message;
    EXPECT_EQ(*resolved, c.expected);
  }
}

// Forward slashes separate on every platform; each platform adds its own ways to name a root.
TEST(PathOperations, StaysInsideTheFolderItIsRelativeTo) {
  struct Case {
    std::string_view path;
    bool inside;
  };
  // The expected answers follow the depth below the folder, which may return to zero but not drop
  // under it. `a/b/../../c` goes 1, 2, 1, 0, 1 and stays inside; `a/../../b` goes 1, 0, -1 and is
  // refused, even though it descends again. Only a segment that is exactly `..` climbs, so `..foo`
  // and `foo..` are ordinary names.
  std::vector<Case> cases = {
      {"", true},
      {".", true},
      {"db/main.sqlite", true},
      {"a/../b", true},
      {"a/b/../../c", true},
      {"a/./../", true},
      {"./a/..", true},
      {"a//b", true},
      {"..", false},
      {"../x", false},
      {"a/../..", false},
      {"a/../../b", false},
      {"./../../../../etc/passwd", false},
      {"../../../../etc/passwd", false},
      {"a/b/../../../c", false},
      {"/etc/passwd", false},
      {"//server/share", false},
      {"..foo/bar", true},
      {"foo../bar", true},
  };
#ifdef _WIN32
  // Here the backslash separates as well, also when mixed with `/` in one path. `C:relative` is
  // refused although it isn't absolute, because it names a drive and so doesn't start from the
  // folder.
  cases.insert(cases.end(), {{"a\\..\\b", true},
                             {"..\\x", false},
                             {"a\\..\\..\\x", false},
                             {"a/..\\..", false},
                             {"\\rooted", false},
                             {"C:relative", false},
                             {"C:\\abs", false},
                             {"\\\\server\\share\\x", false}});
#else
  // A backslash is an ordinary character in a POSIX name.
  cases.insert(cases.end(), {{"..\\x", true}, {"a\\..\\..", true}});
#endif
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("path \"") + std::string(c.path) + "\"");
    EXPECT_EQ(staysInside(c.path), c.inside);
  }
}

// Without a base argument, the parts are resolved against the current directory, so the expected
// path is computed at run time.
TEST(PathOperations, ResolveStartsAtTheWorkingDirectory) {
  const std::array<std::string_view, 1> parts = {"sub"};
  auto resolved = resolvePath(parts);
  ASSERT_TRUE(resolved) << resolved.error().message;
  EXPECT_EQ(*resolved, (std::filesystem::current_path() / "sub").string());
}

}  // namespace
}  // namespace trellis::modules
