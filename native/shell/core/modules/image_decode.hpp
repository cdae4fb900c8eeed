// Decoding page-supplied PNG and JPEG files into RGBA pixels with the system's maintained
// decoders. Callable on its own: it needs nothing but the file's bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "trellis/expected.hpp"
#include "trellis/image_limits.hpp"

namespace trellis::modules {

struct DecodedImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;  // width * height * 4 bytes, rows top to bottom
};

// Larger files are refused before decoding; a file of an image within kMaxImagePixels is far
// smaller.
inline constexpr std::size_t kMaxEncodedImageBytes = std::size_t{64} << 20;

// The RGBA byte count of a width x height image, or why the image is refused.
Expected<std::size_t> rgbaBufferSize(std::uint32_t width, std::uint32_t height);

Expected<DecodedImage> decodeImage(std::span<const std::uint8_t> file);

}  // namespace trellis::modules
