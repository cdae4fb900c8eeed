// Glob patterns for window labels and URL scopes.
#pragma once

#include <string_view>

namespace trellis {

// Whether `pattern` matches the whole of `text`, case-sensitively, byte by byte:
//   *      any run of bytes, the empty run and "/" and ":" included
//   ?      exactly one byte
//   [abc]  one byte of the list; ranges "a-z"; "[!...]" or "[^...]" negates; a "]" right after
//          the opening bracket (or its negation mark) is a member
// A "[" without a closing "]" matches itself. Runs in O(pattern * text) at worst: a mismatch after
// a "*" only ever moves that one "*" forward, never earlier ones.
bool globMatch(std::string_view pattern, std::string_view text);

}  // namespace trellis
