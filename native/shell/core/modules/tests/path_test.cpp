#include <array>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "path_ops.hpp"

namespace trellis::modules {
namespace {

#ifdef _WIN32
constexpr bool kWindows = true;
#else
constexpr bool kWindows = false;
#endif

struct OneArgumentCase {
  std::string_view path;
  std::string_view normalized;
  std::string_view dirname;
  std::string_view extname;
  std::string_view basename;
  bool absolute;
};

// POSIX rules. On Windows the same functions follow its path rules, which these tables do not
// describe.
constexpr std::array<OneArgumentCase, 18> kOneArgumentCases = {{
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
}};

TEST(PathOperations, OneArgumentOperations) {
  if (kWindows) GTEST_SKIP() << "POSIX path rules";
  for (const OneArgumentCase& c : kOneArgumentCases) {
    SCOPED_TRACE(std::string("path \"") + std::string(c.path) + "\"");
    EXPECT_EQ(normalizePath(c.path), c.normalized);
    EXPECT_EQ(directoryName(c.path), c.dirname);
    EXPECT_EQ(extensionName(c.path), c.extname);
    EXPECT_EQ(baseName(c.path, std::nullopt), c.basename);
    EXPECT_EQ(isAbsolutePath(c.path), c.absolute);
  }
}

TEST(PathOperations, BasenameCutsASuffixOnlyWhenSomethingRemains) {
  if (kWindows) GTEST_SKIP() << "POSIX path rules";
  struct Case {
    std::string_view path;
    std::string_view suffix;
    std::string_view expected;
  };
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
  if (kWindows) GTEST_SKIP() << "POSIX path rules";
  struct Case {
    std::vector<std::string_view> parts;
    std::string_view expected;
  };
  for (const Case& c : std::vector<Case>{{{}, "."},
                                         {{"", ""}, "."},
                                         {{"a", "b", "c"}, "a/b/c"},
                                         {{"a", "/b"}, "a/b"},
                                         {{"/a/", "/b/"}, "/a/b/"},
                                         {{"a", "", "b"}, "a/b"},
                                         {{"a/b", "../../.."}, ".."},
                                         {{"/", ".."}, "/"}}) {
    SCOPED_TRACE(::testing::PrintToString(c.parts));
    EXPECT_EQ(joinPaths(c.parts), c.expected);
  }
}

TEST(PathOperations, ResolveAgainstABase) {
  if (kWindows) GTEST_SKIP() << "POSIX path rules";
  struct Case {
    std::vector<std::string_view> parts;
    std::string_view expected;
  };
  for (const Case& c : std::vector<Case>{{{}, "/work/app"},
                                         {{"x"}, "/work/app/x"},
                                         {{"x/"}, "/work/app/x"},
                                         {{"..", "y"}, "/work/y"},
                                         {{"a", "/etc", "b"}, "/etc/b"},
                                         {{"../../../.."}, "/"},
                                         {{"", "./z/./"}, "/work/app/z"}}) {
    SCOPED_TRACE(::testing::PrintToString(c.parts));
    auto resolved = resolvePath(c.parts, std::filesystem::path("/work/app"));
    ASSERT_TRUE(resolved) << resolved.error().message;
    EXPECT_EQ(*resolved, c.expected);
  }
}

TEST(PathOperations, ResolveStartsAtTheWorkingDirectory) {
  const std::array<std::string_view, 1> parts = {"sub"};
  auto resolved = resolvePath(parts);
  ASSERT_TRUE(resolved) << resolved.error().message;
  EXPECT_EQ(*resolved, (std::filesystem::current_path() / "sub").string());
}

}  // namespace
}  // namespace trellis::modules
