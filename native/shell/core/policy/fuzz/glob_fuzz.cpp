// Any pattern against any text: the matcher must keep the rules trellis/glob.hpp states, which
// hold whatever the bytes.
//   input: <pattern> "\n" <text>   (without a line break: the input is the text)
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "trellis/glob.hpp"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

// The JSON library's strict encoder is the judge of what is UTF-8: it refuses overlong forms,
// surrogates and code points past U+10FFFF, as every consumer of our labels and URLs does.
bool isUtf8(std::string_view text) {
  try {
    (void)nlohmann::json(std::string(text)).dump();
    return true;
  } catch (const nlohmann::json::type_error&) {
    return false;
  }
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
  // "?" takes one character: one byte of no valid sequence, or one whole code point.
  if (trellis::globMatch("?", text)) {
    check(text.size() == 1 || (text.size() <= 4 && isUtf8(text)));
  }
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
