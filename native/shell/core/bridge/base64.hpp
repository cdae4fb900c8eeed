// Standard Base64 (RFC 4648, with padding) for raw-bytes payloads posted by pages.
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

// Canonical padded Base64 of `bytes`.
std::string encodeBase64(std::span<const std::uint8_t> bytes);

}  // namespace trellis
