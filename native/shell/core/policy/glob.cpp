#include "trellis/glob.hpp"

#include <cstddef>
#include <optional>

#include "trellis/utf8.hpp"

namespace trellis {
namespace {

// Length of the bracket expression that opens at pattern[open], closing "]" included; 0 when it
// never closes (the "[" is then an ordinary character).
std::size_t bracketLength(std::string_view pattern, std::size_t open) {
  std::size_t i = open + 1;
  if (i < pattern.size() && (pattern[i] == '!' || pattern[i] == '^')) ++i;
  if (i < pattern.size() && pattern[i] == ']') ++i;
  while (i < pattern.size() && pattern[i] != ']') ++i;
  return i < pattern.size() ? i + 1 - open : 0;
}

// `expression` is a whole bracket expression, "[" and "]" included. `c` is none for a run of bytes
// that is not well-formed UTF-8: no member or range holds it, so only a negated list takes it.
bool bracketMatches(std::string_view expression, std::optional<char32_t> c) {
  std::string_view body = expression.substr(1, expression.size() - 2);
  bool negated = false;
  if (!body.empty() && (body[0] == '!' || body[0] == '^')) {
    negated = true;
    body.remove_prefix(1);
  }
  bool found = false;
  for (std::size_t i = 0; i < body.size() && !found;) {
    const Utf8Unit low = decodeUtf8At(body, i);
    i += low.length;
    if (i + 1 < body.size() && body[i] == '-') {
      const Utf8Unit high = decodeUtf8At(body, i + 1);
      i += 1 + high.length;
      found = c && low.codePoint && high.codePoint && *low.codePoint <= *c && *c <= *high.codePoint;
    } else {
      found = c && low.codePoint == c;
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
        t += decodeUtf8At(text, t).length;
        ++p;
        continue;
      }
      const std::size_t bracket = c == '[' ? bracketLength(pattern, p) : 0;
      if (bracket != 0) {
        const Utf8Unit here = decodeUtf8At(text, t);
        if (bracketMatches(pattern.substr(p, bracket), here.codePoint)) {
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
    resumeText += decodeUtf8At(text, resumeText).length;
    t = resumeText;
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace trellis
