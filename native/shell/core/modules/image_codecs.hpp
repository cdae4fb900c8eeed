// The system decoders behind decodeImage, one implementation per platform
// (image_codecs_linux.cpp, image_codecs_windows.cpp).
#pragma once

#include <cstdint>
#include <span>

#include "image_decode.hpp"

namespace trellis::modules {

enum class ImageFormat { Png, Jpeg };

// Decodes a file whose signature names `format`, with only that format's decoder. The size the
// header claims goes through rgbaBufferSize before any pixel memory is taken. Errors give the
// reason alone; the caller says what failed.
Expected<DecodedImage> decodeWithSystemCodec(ImageFormat format,
                                             std::span<const std::uint8_t> file);

}  // namespace trellis::modules
