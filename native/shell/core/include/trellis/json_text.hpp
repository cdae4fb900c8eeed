// Looks at raw JSON text without building any value from it, in one pass and without recursion:
// what the bridge checks before parsing a page's message, whose nesting a page chooses.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace trellis {

struct JsonTextScan {
  std::size_t depth = 0;        // deepest nesting of arrays and objects
  bool loneSurrogates = false;  // a \uD800-\uDFFF escape without its other half
  // Commas, '[' and '{' outside strings. Every value but the outermost follows one of them, so
  // this plus one bounds the values the text holds, and so what parsing it would build.
  std::size_t separators = 0;
};

// Text that is not JSON scans all the same; whatever parses it afterwards refuses it.
JsonTextScan scanJsonText(std::string_view text);

// `text` with each lone surrogate escape written as \ufffd instead. A JavaScript string may hold
// half a surrogate pair, and the engine writes it so; the JSON parser refuses it.
std::string replaceLoneSurrogates(std::string_view text);

// The raw text of member `name` of the JSON object `object`, for handing a value on that is too
// deep to copy. `name` is matched as written, without decoding escapes. Nothing when `object` is
// not an object or has no such member.
std::optional<std::string_view> rawMember(std::string_view object, std::string_view name);

}  // namespace trellis
