// An image the image module handed to a page by resource id; other modules (menu icons, tray
// icons) read its pixels. Every one is within the image budget (trellis/image_limits.hpp) with
// exactly width * height * 4 bytes, so readers need not check again.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "image_decode.hpp"
#include "trellis/shell.hpp"

namespace trellis::modules {

struct ImageResource final : ResourceTable::Resource {
  // Fails for a size rgbaBufferSize refuses or pixels of another length.
  static Expected<std::unique_ptr<ImageResource>> make(DecodedImage image);

  const std::uint32_t width;
  const std::uint32_t height;
  const std::vector<std::uint8_t> rgba;  // width * height * 4 bytes

 private:
  explicit ImageResource(DecodedImage image)
      : width(image.width), height(image.height), rgba(std::move(image.rgba)) {}
};

}  // namespace trellis::modules
