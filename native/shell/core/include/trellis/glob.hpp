// Glob patterns for window labels and URL scopes.
#pragma once

#include <string_view>

namespace trellis {

// Whether `pattern` matches the whole of `text`, case-sensitively. Text is UTF-8 and a character
// is one code point as trellis/utf8.hpp reads it; a run of bytes that is not well-formed UTF-8
// (an overlong form, a surrogate, a lead byte F5..FF, a cut-off sequence) is one character that
// no list member or range matches:
//   *      any run of characters, the empty run and "/" and ":" included
//   ?      exactly one character
//   [abc]  one character of the list; ranges "a-z" by code point; "[!...]" or "[^...]" negates;
//          a "]" right after the opening bracket (or its negation mark) is a member
// Any other pattern byte matches the same byte of the text.
// A "[" without a closing "]" matches itself. Runs in O(pattern * text) at worst: a mismatch after
// a "*" only ever moves that one "*" forward, never earlier ones.
bool globMatch(std::string_view pattern, std::string_view text);

}  // namespace trellis
