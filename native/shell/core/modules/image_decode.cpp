/*
 * Screens an encoded image and passes it to the system decoder of the one format its leading bytes
 * match. The cheap checks run first: empty input, then the byte cap, then the signature. The
 * Windows decoder calls back into rgbaBufferSize once it has read the dimensions, so an oversized
 * image is refused before its pixel buffer is allocated. The functions share no state.
 */
#include "image_decode.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <string>

#include "image_codecs.hpp"
#include "trellis/concat.hpp"

namespace trellis::modules {
namespace {

constexpr std::array<std::uint8_t, 8> kPngSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr std::array<std::uint8_t, 3> kJpegSignature = {0xFF, 0xD8, 0xFF};

template <std::size_t N>
bool startsWith(std::span<const std::uint8_t> file, const std::array<std::uint8_t, N>& signature) {
  // The length test must come first: std::equal reads N bytes of `file`, which would run past the
  // end of a shorter one.
  return file.size() >= N && std::equal(signature.begin(), signature.end(), file.begin());
}

// The format is chosen by the file's own signature, so no decoder but that format's ever reads
// the bytes.
std::optional<ImageFormat> formatOf(std::span<const std::uint8_t> file) {
  if (startsWith(file, kPngSignature)) return ImageFormat::Png;
  if (startsWith(file, kJpegSignature)) return ImageFormat::Jpeg;
  return std::nullopt;
}

Error decodeError(std::string_view reason) {
  return Error{concat({"could not decode the image: ", reason})};
}

}  // namespace

Expected<std::size_t> rgbaBufferSize(std::uint32_t width, std::uint32_t height) {
  if (width == 0 || height == 0) return Error{"an image needs a width and height above 0"};
  // After the zero check, an empty result is reported as exceeding the pixel limit.
  if (const std::optional<std::size_t> bytes = rgbaByteCount(width, height)) return *bytes;
  return Error{concat({std::to_string(width), "x", std::to_string(height), " is more than the ",
                       std::to_string(kMaxImagePixels), " pixels allowed"})};
}

Expected<DecodedImage> decodeImage(std::span<const std::uint8_t> file) {
  if (file.empty()) return decodeError("no bytes");
  if (file.size() > kMaxEncodedImageBytes) {
    return decodeError(
        concat({"the file is over the ", std::to_string(kMaxEncodedImageBytes), " bytes allowed"}));
  }
  const std::optional<ImageFormat> format = formatOf(file);
  if (!format) return decodeError("not a PNG or JPEG file");
  Expected<DecodedImage> image = decodeWithSystemCodec(*format, file);
  // Keeps the codec's own message, which names the failing step, behind the common prefix.
  if (!image) return decodeError(image.error().message);
  return image;
}

}  // namespace trellis::modules
