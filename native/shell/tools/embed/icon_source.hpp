// The default window icon: the first picture of an .ico file as 32x32 straight RGBA pixels.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "trellis/expected.hpp"

namespace embed {

inline constexpr std::uint32_t kIconSide = 32;

// Rows top-down, four bytes per pixel, alpha not premultiplied. The first picture must be a
// PNG of 32x32 (the format .ico files carry for modern icons).
trellis::Expected<std::vector<std::uint8_t>> firstIconRgba(std::string_view icoBytes);

trellis::Expected<std::string> iconSource(std::string_view icoBytes, std::string_view functionName);

}  // namespace embed
