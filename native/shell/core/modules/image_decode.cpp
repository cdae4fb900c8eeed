#include "image_decode.hpp"

#include <climits>
#include <memory>
#include <string>

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_ONLY_GIF
#define STBI_ONLY_BMP
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STBI_FAILURE_USERMSG
#include <stb_image.h>

namespace trellis::modules {
namespace {

struct StbiFree {
  void operator()(stbi_uc* pixels) const { stbi_image_free(pixels); }
};
using StbiPixels = std::unique_ptr<stbi_uc, StbiFree>;

Error decodeError() {
  const char* reason = stbi_failure_reason();
  return Error{std::string("could not decode the image: ") +
               (reason != nullptr ? reason : "unknown format")};
}

}  // namespace

Expected<DecodedImage> decodeImage(std::span<const std::uint8_t> file) {
  if (file.empty()) return Error{"could not decode the image: no bytes"};
  if (file.size() > static_cast<std::size_t>(INT_MAX)) {
    return Error{"could not decode the image: the file is too large"};
  }
  const int length = static_cast<int>(file.size());

  int width = 0;
  int height = 0;
  int channels = 0;
  if (stbi_info_from_memory(file.data(), length, &width, &height, &channels) == 0) {
    return decodeError();
  }
  if (static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) > kMaxImagePixels) {
    return Error{"could not decode the image: " + std::to_string(width) + "x" +
                 std::to_string(height) + " is more than the " + std::to_string(kMaxImagePixels) +
                 " pixels allowed"};
  }

  StbiPixels pixels(
      stbi_load_from_memory(file.data(), length, &width, &height, &channels, STBI_rgb_alpha));
  if (!pixels) return decodeError();

  DecodedImage image;
  image.width = static_cast<std::uint32_t>(width);
  image.height = static_cast<std::uint32_t>(height);
  const std::size_t size = std::size_t{image.width} * image.height * 4;
  image.rgba.assign(pixels.get(), pixels.get() + size);
  return image;
}

}  // namespace trellis::modules
