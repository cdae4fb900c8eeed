// Decoding PNG, JPEG, GIF (first frame) and BMP files into RGBA pixels.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "trellis/expected.hpp"

namespace trellis::modules {

struct DecodedImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;  // width * height * 4 bytes, rows top to bottom
};

// Larger images are refused before any pixel memory is taken: a page could otherwise ask for
// gigabytes with a few bytes of header.
inline constexpr std::uint64_t kMaxImagePixels = std::uint64_t{1} << 26;

Expected<DecodedImage> decodeImage(std::span<const std::uint8_t> file);

}  // namespace trellis::modules
