#include "trellis/glob.hpp"

#include <cstddef>
#include <cstdint>

namespace trellis {
namespace {

// Globs speak of characters, and labels and URLs may hold UTF-8, so "?" and bracket lists take
// one code point. A byte that does not start a valid sequence counts as a character of its own.
struct CodePoint {
  std::uint32_t value;
  std::size_t length;
};

CodePoint decodeAt(std::string_view s, std::size_t i) {
  const auto lead = static_cast<unsigned char>(s[i]);
  std::size_t length = lead < 0x80           ? 1
                       : (lead >> 5) == 0x6  ? 2
                       : (lead >> 4) == 0xE  ? 3
                       : (lead >> 3) == 0x1E ? 4
                                             : 0;
  if (length <= 1 || i + length > s.size()) return {lead, 1};
  std::uint32_t value = lead & (0x7F >> length);
  for (std::size_t k = 1; k < length; ++k) {
    const auto next = static_cast<unsigned char>(s[i + k]);
    if ((next & 0xC0) != 0x80) return {lead, 1};
    value = (value << 6) | (next & 0x3F);
  }
  return {value, length};
}

// Length of the bracket expression that opens at pattern[open], closing "]" included; 0 when it
// never closes (the "[" is then an ordinary character).
std::size_t bracketLength(std::string_view pattern, std::size_t open) {
  std::size_t i = open + 1;
  if (i < pattern.size() && (pattern[i] == '!' || pattern[i] == '^')) ++i;
  if (i < pattern.size() && pattern[i] == ']') ++i;
  while (i < pattern.size() && pattern[i] != ']') ++i;
  return i < pattern.size() ? i + 1 - open : 0;
}

// `expression` is a whole bracket expression, "[" and "]" included.
bool bracketMatches(std::string_view expression, std::uint32_t c) {
  std::string_view body = expression.substr(1, expression.size() - 2);
  bool negated = false;
  if (!body.empty() && (body[0] == '!' || body[0] == '^')) {
    negated = true;
    body.remove_prefix(1);
  }
  bool found = false;
  for (std::size_t i = 0; i < body.size() && !found;) {
    const CodePoint low = decodeAt(body, i);
    i += low.length;
    if (i + 1 < body.size() && body[i] == '-') {
      const CodePoint high = decodeAt(body, i + 1);
      i += 1 + high.length;
      found = low.value <= c && c <= high.value;
    } else {
      found = low.value == c;
    }
  }
  return found != negated;
}

}  // namespace

bool globMatch(std::string_view pattern, std::string_view text) {
  std::size_t p = 0;
  std::size_t t = 0;
  // Where to resume after a mismatch: just past the last "*" seen, with that "*" swallowing one
  // more character of the text than before.
  std::size_t resumePattern = std::string_view::npos;
  std::size_t resumeText = 0;

  while (t < text.size()) {
    if (p < pattern.size()) {
      const char c = pattern[p];
      if (c == '*') {
        resumePattern = ++p;
        resumeText = t;
        continue;
      }
      if (c == '?') {
        t += decodeAt(text, t).length;
        ++p;
        continue;
      }
      const std::size_t bracket = c == '[' ? bracketLength(pattern, p) : 0;
      if (bracket != 0) {
        const CodePoint here = decodeAt(text, t);
        if (bracketMatches(pattern.substr(p, bracket), here.value)) {
          p += bracket;
          t += here.length;
          continue;
        }
      } else if (c == text[t]) {
        ++p;
        ++t;
        continue;
      }
    }
    if (resumePattern == std::string_view::npos) return false;
    p = resumePattern;
    resumeText += decodeAt(text, resumeText).length;
    t = resumeText;
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace trellis
