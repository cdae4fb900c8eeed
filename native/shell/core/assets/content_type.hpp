// The Content-Type of a local-origin answer: signature sniffing first, then the extension.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace trellis {

// `name` is the requested name (not the key that answered), `body` the bytes sent.
std::string_view contentTypeFor(std::string_view name, std::span<const std::uint8_t> body);

}  // namespace trellis
