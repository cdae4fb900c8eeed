// Any bytes as an image file: decoding gives an image within the pixel limit whose pixels fill
// exactly its size, or an error; nothing else.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "image_decode.hpp"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const trellis::Expected<trellis::modules::DecodedImage> image =
      trellis::modules::decodeImage(std::span(data, size));
  if (!image) {
    check(!image.error().message.empty());
    return 0;
  }
  const std::uint64_t pixels = std::uint64_t{image->width} * image->height;
  check(pixels > 0 && pixels <= trellis::kMaxImagePixels);
  check(image->rgba.size() == pixels * 4);
  return 0;
}
