// An image the image module handed to a page by resource id; other modules (menu icons, tray
// icons) read its pixels.
#pragma once

#include <cstdint>
#include <vector>

#include "image_decode.hpp"
#include "trellis/shell.hpp"

namespace trellis::modules {

struct ImageResource final : ResourceTable::Resource {
  explicit ImageResource(DecodedImage image)
      : width(image.width), height(image.height), rgba(std::move(image.rgba)) {}
  std::uint32_t width;
  std::uint32_t height;
  std::vector<std::uint8_t> rgba;  // width * height * 4 bytes
};

}  // namespace trellis::modules
