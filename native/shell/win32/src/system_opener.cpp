#include "system_opener.hpp"

#include <windows.h>
// After windows.h: the shell's execution and item-list functions.
#include <shellapi.h>
#include <shlobj.h>

#include <vector>

#include "trellis/concat.hpp"
#include "trellis/win32/text.hpp"

namespace trellis::win32 {
namespace {

struct ItemListFree {
  void operator()(ITEMIDLIST* list) const { ILFree(list); }
};
using ItemList = std::unique_ptr<ITEMIDLIST, ItemListFree>;

// Default verb for `target`; with a program, the program runs with `target` as its argument.
Expected<void> execute(const std::wstring& target, std::optional<std::string_view> with) {
  std::wstring file = target;
  std::wstring parameters;
  if (with) {
    file = widen(*with);
    parameters = quotedArgument(target);
  }
  const auto result = reinterpret_cast<INT_PTR>(
      ShellExecuteW(nullptr, nullptr, file.c_str(),
                    parameters.empty() ? nullptr : parameters.c_str(), nullptr, SW_SHOWNORMAL));
  // Values above 32 mean success; the others are error codes of their own.
  if (result > 32) return {};
  if (result == SE_ERR_NOASSOC) return Error{"no program is associated with " + narrow(target)};
  return Error{"cannot open " + narrow(target) + ": " +
               systemErrorText(static_cast<DWORD>(result))};
}

Expected<ItemList> itemList(const std::filesystem::path& path) {
  ItemList list(ILCreateFromPathW(path.c_str()));
  if (!list) return Error{"Failed to convert path '" + narrow(path.native()) + "' to ITEMIDLIST"};
  return list;
}

class ShellOpener final : public SystemOpener {
 public:
  Expected<void> openUrl(std::string_view url, std::optional<std::string_view> with) override {
    return execute(widen(url), with);
  }
  Expected<void> openPath(std::string_view path, std::optional<std::string_view> with) override {
    return execute(widen(path), with);
  }
  Expected<void> revealItems(const std::filesystem::path& folder,
                             std::span<const std::filesystem::path> items) override {
    auto folderList = itemList(folder);
    if (!folderList) return folderList.error();
    // Only ever a folder: the parent of "C:\\notes.txt\\x" or "C:\\notes.txt\\.." is a file,
    // and the shell is not asked to show a file as if it were one.
    const DWORD attributes = GetFileAttributesW(folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
      return Error{
          concat({"cannot show ", narrow(folder.native()), ": it is not an existing folder"})};
    }
    std::vector<ItemList> owned;
    std::vector<LPCITEMIDLIST> lists;
    for (const auto& item : items) {
      auto list = itemList(item);
      if (!list) return list.error();
      lists.push_back(list->get());
      owned.push_back(std::move(*list));
    }
    const HRESULT result = SHOpenFolderAndSelectItems(
        folderList->get(), static_cast<UINT>(lists.size()), lists.data(), 0);
    if (FAILED(result)) {
      return Error{"cannot show " + narrow(folder.native()) + ": " +
                   systemErrorText(static_cast<DWORD>(result))};
    }
    return {};
  }
};

}  // namespace

std::wstring quotedArgument(std::wstring_view argument) {
  std::wstring quoted = L"\"";
  std::size_t backslashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes double only before a quote; the quote itself is escaped.
    quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(backslashes * 2, L'\\');
  quoted += L'"';
  return quoted;
}

std::unique_ptr<SystemOpener> makeSystemOpener() { return std::make_unique<ShellOpener>(); }

}  // namespace trellis::win32
