// The ASCII character classes URL syntax is written in, for every URL reader of the shell and of
// programs on it. Locale-free, unlike <cctype>: an address reads the same on every machine.
#pragma once

#include <algorithm>
#include <string_view>

namespace trellis {

constexpr bool isAsciiAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
constexpr bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }
constexpr char asciiLower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// A URL scheme: a letter, then letters, digits, "+", "-" or ".".
constexpr bool isUrlScheme(std::string_view text) {
  return !text.empty() && isAsciiAlpha(text[0]) &&
         std::all_of(text.begin(), text.end(), [](char c) {
           return isAsciiAlpha(c) || isAsciiDigit(c) || c == '+' || c == '-' || c == '.';
         });
}

}  // namespace trellis
