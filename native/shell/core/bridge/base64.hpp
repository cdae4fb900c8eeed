// Standard Base64 (RFC 4648, with padding) for raw-bytes payloads posted by pages.
#pragma once

#include <optional>
#include <string_view>

#include "trellis/payload.hpp"

namespace trellis {

// Nothing for text that is not canonical padded Base64.
std::optional<Bytes> decodeBase64(std::string_view text);

}  // namespace trellis
