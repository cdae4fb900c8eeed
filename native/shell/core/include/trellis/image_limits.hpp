// How large an image the shell takes in. Decoded files, pixels a page hands over and icons a
// backend draws share this one budget, so no path lets a page make the shell allocate more.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace trellis {

// 4096 x 4096, 64 MiB of RGBA: more than any icon or picture a page shows needs, and small
// enough that the pixels and a reply carrying them fit in a few hundred megabytes.
inline constexpr std::uint32_t kMaxImagePixels = std::uint32_t{1} << 24;
inline constexpr std::size_t kMaxImageRgbaBytes = std::size_t{kMaxImagePixels} * 4;

// The byte count of width x height RGBA pixels; nothing when a side is 0 or the image is over
// kMaxImagePixels. Checked by division, so no width or height can make it wrap around.
constexpr std::optional<std::size_t> rgbaByteCount(std::uint32_t width, std::uint32_t height) {
  if (width == 0 || height == 0 || width > kMaxImagePixels / height) return std::nullopt;
  return std::size_t{width} * height * 4;
}

}  // namespace trellis
