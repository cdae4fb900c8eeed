// A text file as a std::string_view constant holding its exact bytes.
#pragma once

#include <string>
#include <string_view>

#include "trellis/expected.hpp"

namespace embed {

// Defines `extern const std::string_view <name>`; every line end and non-ASCII byte is an
// escape, so the compiler reinterprets nothing of the file.
trellis::Expected<std::string> textSource(std::string_view bytes, std::string_view constantName);

}  // namespace embed
