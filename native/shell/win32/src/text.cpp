/*
 * Turns a system error code into text fit to end a longer message, or into the bare number when
 * Windows has none.
 */
#include "trellis/win32/text.hpp"

#include <memory>

namespace trellis::win32 {

namespace {
struct LocalFreeDeleter {
  void operator()(wchar_t* buffer) const { LocalFree(buffer); }
};
}  // namespace

std::string systemErrorText(DWORD code) {
  wchar_t* raw = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&raw), 0, nullptr);
  const std::unique_ptr<wchar_t, LocalFreeDeleter> buffer(raw);
  std::wstring_view text(raw ? raw : L"", length);
  // "Access is denied.\r\n" becomes "Access is denied", so callers can go on with their own
  // punctuation.
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ' ||
                           text.back() == L'.')) {
    text.remove_suffix(1);
  }
  if (text.empty()) return "error " + std::to_string(code);
  return narrow(text);
}

}  // namespace trellis::win32
