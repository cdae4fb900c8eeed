// Any pattern against any text: the matcher must keep the rules trellis/glob.hpp states, which
// hold whatever the bytes.
//   input: <pattern> "\n" <text>   (without a line break: the input is the text)
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "trellis/glob.hpp"
#include "trellis/utf8.hpp"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

bool hasWildcards(std::string_view pattern) {
  return pattern.find_first_of("*?[") != std::string_view::npos;
}

// A pattern matching exactly `text`: every wildcard byte made a one-member bracket list.
std::string literalPattern(std::string_view text) {
  std::string pattern;
  for (char c : text) {
    if (c == '*' || c == '?' || c == '[') {
      pattern += '[';
      pattern += c;
      pattern += ']';
    } else {
      pattern += c;
    }
  }
  return pattern;
}

void checkText(std::string_view text) {
  const std::string literal = literalPattern(text);
  check(trellis::globMatch(literal, text));
  check(trellis::globMatch("*", text));
  check(trellis::globMatch("*" + literal, text));
  check(trellis::globMatch(literal + "*", text));
  // "?" takes exactly one character: one whole code point, or one run of bytes that are not
  // well-formed, as the shared decoder reads them.
  const bool oneCharacter = !text.empty() && trellis::decodeUtf8At(text, 0).length == text.size();
  check(trellis::globMatch("?", text) == oneCharacter);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t cut = input.find('\n');
  const std::string_view text = cut == std::string_view::npos ? input : input.substr(cut + 1);
  checkText(text);
  if (cut == std::string_view::npos) return 0;

  const std::string_view pattern = input.substr(0, cut);
  const bool matches = trellis::globMatch(pattern, text);
  if (!hasWildcards(pattern)) check(matches == (pattern == text));
  // A "*" around a matching pattern only widens it.
  if (matches) {
    const std::string starred(pattern);
    check(trellis::globMatch("*" + starred, text));
    check(trellis::globMatch(starred + "*", text));
  }
  return 0;
}
