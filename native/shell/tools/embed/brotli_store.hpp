// How a front-end file is stored: one Brotli stream with a 22-bit window.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "trellis/expected.hpp"

namespace embed {

// Quality 11: the table is written once per build and read on every request, so the densest
// setting pays for itself; for files of a few kilobytes it costs milliseconds at build time.
inline constexpr int kBrotliQuality = 11;
inline constexpr int kBrotliWindowBits = 22;

trellis::Expected<std::vector<std::uint8_t>> compressForStorage(std::string_view bytes);

}  // namespace embed
