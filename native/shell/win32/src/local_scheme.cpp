/*
 * Prepares the parts of a local response for the web runtime: its headers as one block of text,
 * the phrase that goes with its status, and its body as a COM stream.
 */
#include "local_scheme.hpp"

#include <shlwapi.h>

#include "trellis/win32/text.hpp"

namespace trellis::win32 {
namespace {

// Line breaks separate headers in the block, so one inside a name or value would start a new
// header: "a\r\nb" becomes "ab".
std::wstring oneLine(std::string_view text) {
  std::wstring line = widen(text);
  std::erase_if(line, [](wchar_t c) { return c == L'\r' || c == L'\n'; });
  return line;
}

}  // namespace

std::wstring headerLines(const LocalResponse& response) {
  std::wstring lines;
  for (const auto& [name, value] : response.headers) {
    // The break goes before later headers, which leaves none at the end.
    if (!lines.empty()) lines += L"\r\n";
    lines += oneLine(name);
    lines += L": ";
    lines += oneLine(value);
  }
  return lines;
}

std::wstring_view reasonPhrase(int status) {
  switch (status) {
    case 200:
      return L"OK";
    case 404:
      return L"Not Found";
    case 500:
      return L"Internal Server Error";
    default:
      return L"";
  }
}

Expected<ComPtr<IStream>> bodyStream(const LocalResponse& response) {
  // The stream keeps its own copy of the bytes.
  IStream* stream = SHCreateMemStream(response.body.empty() ? nullptr : response.body.data(),
                                      static_cast<UINT>(response.body.size()));
  if (!stream) return Error{"cannot create a stream for the response body"};
  return ComPtr<IStream>::adopt(stream);
}

}  // namespace trellis::win32
