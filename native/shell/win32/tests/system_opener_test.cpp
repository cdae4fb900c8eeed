// The Windows opener's own parts: the quoting that hands a URL or path to a named program as
// exactly one argument, and the refusals of an item Explorer cannot name and of a file given as
// the folder.
#include "system_opener.hpp"

#include <windows.h>
// After windows.h: the command-line parser.
#include <shellapi.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "trellis/win32/text.hpp"

namespace trellis::win32 {
namespace {

struct LocalFreeDeleter {
  void operator()(LPWSTR* list) const { LocalFree(list); }
};

// How a program started with `commandLine` sees its arguments.
std::vector<std::wstring> argumentsOf(const std::wstring& commandLine) {
  int count = 0;
  std::unique_ptr<LPWSTR, LocalFreeDeleter> list(CommandLineToArgvW(commandLine.c_str(), &count));
  return std::vector<std::wstring>(list.get(), list.get() + count);
}

TEST(QuotedArgument, ComesBackAsOneUnchangedArgument) {
  for (const std::wstring argument :
       {L"https://example.com/a b?c=\"d\"", L"C:\\Program Files\\App\\", L"a\\\"b",
        L"\\\\server\\share", L"tab\there", L"", L"\"", L"trailing\\\\",
        L"--flag=x\" \"injected"}) {
    SCOPED_TRACE(narrow(argument));
    EXPECT_EQ(argumentsOf(L"program.exe " + quotedArgument(argument)),
              (std::vector<std::wstring>{L"program.exe", argument}));
  }
}

TEST(ShellOpener, PathExplorerCannotNameIsRefusedWithItsText) {
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  auto opener = makeSystemOpener();
  const std::filesystem::path folder = L"Q:\\no\\such\\folder";
  const std::vector<std::filesystem::path> items{folder / L"file.txt"};
  auto revealed = opener->revealItems(folder, items);
  ASSERT_FALSE(revealed);
  EXPECT_EQ(revealed.error().message,
            "Failed to convert path 'Q:\\no\\such\\folder' to ITEMIDLIST");
  CoUninitialize();
}

// A file Explorer can name is still no folder to show items in (the parent of "<file>\\x").
TEST(ShellOpener, FileAsTheFolderIsRefused) {
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  const std::filesystem::path file =
      std::filesystem::temp_directory_path() / L"trellis-opener-not-a-folder.txt";
  { std::ofstream(file) << "not a folder"; }
  auto opener = makeSystemOpener();
  const std::vector<std::filesystem::path> items{file};
  auto revealed = opener->revealItems(file, items);
  std::filesystem::remove(file);
  ASSERT_FALSE(revealed);
  EXPECT_EQ(revealed.error().message,
            "cannot show " + narrow(file.native()) + ": it is not an existing folder");
  CoUninitialize();
}

}  // namespace
}  // namespace trellis::win32
