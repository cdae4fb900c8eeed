// Reading bytes as UTF-8 the way web engines do: only well-formed sequences are characters
// (no overlong forms, no surrogates, nothing beyond U+10FFFF), and every maximal invalid subpart
// stands for one U+FFFD. So a request path, a page or a label means the same here as it does in
// the web view.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace trellis {

struct Utf8Unit {
  std::optional<char32_t> codePoint;  // none for bytes that are not well-formed
  std::size_t length;                 // of the sequence, or of the maximal invalid subpart (>= 1)
};
// The character, or the invalid run, that starts at `bytes[at]`; `at` must be inside `bytes`.
Utf8Unit decodeUtf8At(std::string_view bytes, std::size_t at);

bool isValidUtf8(std::string_view bytes);
std::string toUtf8Lossy(std::string_view bytes);

}  // namespace trellis
