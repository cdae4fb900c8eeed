/*
 * Reads JSON as raw text without building values, so that depth, value count and single members
 * can be learned before a parser runs. The scan, the surrogate repair and the member lookup share
 * one string skipper, which keeps brackets and commas inside strings from counting as structure.
 * Nothing here validates: malformed text still gives some answer, and judging it is left to the
 * parser.
 */
#include "trellis/json_text.hpp"

#include <cstring>

namespace trellis {
namespace {

constexpr std::size_t kEscapeLength = 6;  // \uXXXX

// The UTF-16 unit of the \uXXXX escape at `at`, or nothing when there is none there.
std::optional<unsigned> escapedUnit(std::string_view text, std::size_t at) {
  // The length is tested first, so an escape cut off by the end of the text is never indexed.
  if (at + kEscapeLength > text.size() || text[at] != '\\' || text[at + 1] != 'u') {
    return std::nullopt;
  }
  unsigned unit = 0;
  for (std::size_t i = at + 2; i < at + kEscapeLength; ++i) {
    const char c = text[i];
    unsigned digit = 0;
    if (c >= '0' && c <= '9') {
      digit = static_cast<unsigned>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      digit = static_cast<unsigned>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      digit = static_cast<unsigned>(c - 'A' + 10);
    } else {
      return std::nullopt;
    }
    // Each digit shifts the earlier ones up four bits: d83d builds 0xd, 0xd8, 0xd83, 0xd83d.
    unit = unit << 4 | digit;
  }
  return unit;
}

bool isHighSurrogate(unsigned unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLowSurrogate(unsigned unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// The index just past the string whose opening quote is at `open` (the end of `text` when it is
// not closed); `onLoneSurrogate(at)` for each escape at `at` that is half a pair.
template <class OnLoneSurrogate>
std::size_t skipString(std::string_view text, std::size_t open, OnLoneSurrogate onLoneSurrogate) {
  std::size_t i = open + 1;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '"') return i + 1;
    if (c != '\\') {
      ++i;
      continue;
    }
    const std::optional<unsigned> unit = escapedUnit(text, i);
    if (!unit) {
      i += 2;  // a one-letter escape, or a broken one the parser will refuse
    } else if (isHighSurrogate(*unit)) {
      const std::optional<unsigned> next = escapedUnit(text, i + kEscapeLength);
      if (next && isLowSurrogate(*next)) {
        i += 2 * kEscapeLength;
      } else {
        onLoneSurrogate(i);
        i += kEscapeLength;
      }
    } else {
      if (isLowSurrogate(*unit)) onLoneSurrogate(i);
      i += kEscapeLength;
    }
  }
  return text.size();
}

template <class OnLoneSurrogate>
JsonTextScan scan(std::string_view text, OnLoneSurrogate onLoneSurrogate) {
  JsonTextScan found;
  std::size_t depth = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '"') {
      i = skipString(text, i, [&](std::size_t at) {
        found.loneSurrogates = true;
        onLoneSurrogate(at);
      });
      continue;
    }
    if (c == '[' || c == '{') {
      ++depth;
      // Every value except the outermost follows an opening bracket, a comma or a member's colon,
      // so there are at most separators + 1 values, not counting names: [1,2] has 2 separators and
      // 3 values.
      ++found.separators;
      if (depth > found.depth) found.depth = depth;
    } else if ((c == ']' || c == '}') && depth > 0) {
      // The check above keeps a stray closing bracket from wrapping the unsigned depth.
      --depth;
    } else if (c == ',') {
      ++found.separators;
    }
    ++i;
  }
  return found;
}

bool isJsonSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::size_t skipSpace(std::string_view text, std::size_t i) {
  while (i < text.size() && isJsonSpace(text[i])) ++i;
  return i;
}

// The index just past the value that starts at `start`.
std::size_t skipValue(std::string_view text, std::size_t start) {
  const auto ignore = [](std::size_t) {};
  if (start >= text.size()) return start;
  if (text[start] == '"') return skipString(text, start, ignore);
  if (text[start] == '[' || text[start] == '{') {
    std::size_t depth = 0;
    std::size_t i = start;
    while (i < text.size()) {
      const char c = text[i];
      if (c == '"') {
        i = skipString(text, i, ignore);
        continue;
      }
      ++i;
      // Bracket kinds are not matched against each other. The value starts with an opening
      // bracket, so depth is at least 1 before the first decrement.
      if (c == '[' || c == '{') {
        ++depth;
      } else if ((c == ']' || c == '}') && --depth == 0) {
        return i;
      }
    }
    return i;
  }
  std::size_t i = start;
  while (i < text.size() && !isJsonSpace(text[i]) && text[i] != ',' && text[i] != ']' &&
         text[i] != '}') {
    ++i;
  }
  return i;
}

}  // namespace

JsonTextScan scanJsonText(std::string_view text) {
  return scan(text, [](std::size_t) {});
}

std::string replaceLoneSurrogates(std::string_view text) {
  std::string replaced(text);
  // The replacement is also six characters long, so offsets found in the original text stay right
  // in the copy.
  scan(text, [&](std::size_t at) { std::memcpy(replaced.data() + at, "\\ufffd", kEscapeLength); });
  return replaced;
}

// Returns a view into `object`, with the quotes kept on a string value. The first match wins,
// names are compared as written with escapes undecoded, and nested members are skipped with their
// parent: looking up id in {"a":{"id":1},"id":7} gives 7.
std::optional<std::string_view> rawMember(std::string_view object, std::string_view name) {
  std::size_t i = skipSpace(object, 0);
  if (i >= object.size() || object[i] != '{') return std::nullopt;
  i = skipSpace(object, i + 1);
  while (i < object.size() && object[i] == '"') {
    const std::size_t keyEnd = skipString(object, i, [](std::size_t) {});
    // keyEnd is past the closing quote, so both quotes come off: in {"key":1}, i is 1, keyEnd is 6
    // and the length is 3.
    const std::string_view key = object.substr(i + 1, keyEnd - i - 2);
    i = skipSpace(object, keyEnd);
    if (i >= object.size() || object[i] != ':') return std::nullopt;
    const std::size_t valueStart = skipSpace(object, i + 1);
    const std::size_t valueEnd = skipValue(object, valueStart);
    if (key == name) return object.substr(valueStart, valueEnd - valueStart);
    i = skipSpace(object, valueEnd);
    if (i >= object.size() || object[i] != ',') return std::nullopt;
    i = skipSpace(object, i + 1);
  }
  return std::nullopt;
}

}  // namespace trellis
