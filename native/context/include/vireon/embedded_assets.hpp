// The product's compiled-in front-end files and window icon, generated from src/ and
// native/icons/icon.ico by trellis-embed. Both refer to read-only data; nothing is copied.
#pragma once

#include <cstdint>
#include <span>

#include "trellis/assets.hpp"

namespace vireon {

const trellis::AssetTable& embeddedAssets();

// 32x32 straight RGBA, rows top-down.
std::span<const std::uint8_t, 4096> defaultWindowIconRgba();

}  // namespace vireon
