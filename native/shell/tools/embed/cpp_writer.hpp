// Spelling data as C++ source: byte arrays, string literals and the namespace of a qualified
// name. Generated sources are deterministic: the same input gives the same text.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "trellis/expected.hpp"

namespace embed {

struct QualifiedName {
  std::string enclosingNamespace;  // "a::b", or empty for the global namespace
  std::string name;
};

// "a::b::name" -> {"a::b", "name"}; an error for anything that is not a C++ qualified name.
trellis::Expected<QualifiedName> splitQualifiedName(std::string_view qualified);

// "{0x1b, 0x02, ...}" wrapped at a sensible width.
std::string byteList(std::span<const std::uint8_t> bytes);

// Adjacent "..." literals, one per line of text, every byte that is not plain printable ASCII
// escaped; the compiler joins them into exactly `bytes` (plus the terminating NUL).
std::string stringLiteral(std::string_view bytes);

// std::string_view("...", size) with every byte that is not plain printable ASCII escaped.
std::string stringViewLiteral(std::string_view bytes);

// Writes `text` to `path` through a temporary file, so a failed run never leaves half a source.
trellis::Expected<void> writeFileAtomically(const std::string& path, std::string_view text);

trellis::Expected<std::string> readWholeFile(const std::string& path);

}  // namespace embed
