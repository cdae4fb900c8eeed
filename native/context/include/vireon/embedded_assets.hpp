// The product's compiled-in front-end files and window icon, generated from src/ and native/icons
// by trellis-embed. All refer to read-only data; nothing is copied.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "trellis/assets.hpp"

namespace vireon {

const trellis::AssetTable& embeddedAssets();

// 32x32 straight RGBA, rows top-down.
std::span<const std::uint8_t, 4096> defaultWindowIconRgba();

// The same icon as a 128x128 PNG file (native/icons/128x128.png).
extern const std::string_view kLargeIconPng;

}  // namespace vireon
