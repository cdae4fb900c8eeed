// Standard Base64 (RFC 4648, with padding): raw-bytes payloads posted by pages, bytes sent back
// to them, and images inlined as data URLs.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "trellis/payload.hpp"

namespace trellis {

// Nothing for text that is not canonical padded Base64.
std::optional<Bytes> decodeBase64(std::string_view text);

std::string encodeBase64(std::span<const std::uint8_t> bytes);

}  // namespace trellis
