// How much a page may post to the bridge with this run's key. A message over either limit is
// answered with an error, and nothing of it is built but its key and id.
#pragma once

#include <cstddef>

#include "trellis/image_limits.hpp"

namespace trellis {

// The largest image the shell takes in (kMaxImageRgbaBytes of pixels) as Base64, with a
// megabyte to spare for the rest of the call.
inline constexpr std::size_t kMaxMessageBytes =
    (kMaxImageRgbaBytes + 2) / 3 * 4 + (std::size_t{1} << 20);

// How many values a message of `bytes` bytes may hold. A parsed value costs up to about a hundred
// bytes while its text can take two ("0,"), so the allowance follows the text's size; an ordinary
// call stays far below the floor.
constexpr std::size_t maxMessageValues(std::size_t bytes) {
  constexpr std::size_t kFloor = std::size_t{1} << 16;
  return bytes / 32 > kFloor ? bytes / 32 : kFloor;
}

}  // namespace trellis
