// SipHash-1-3 with a 128-bit output: the keyed hash behind every embedded perfect-hash map.
// Build tool and run time must agree bit for bit, so there is exactly one implementation.
#pragma once

#include <cstdint>
#include <string_view>

namespace trellis {

struct SipHash128 {
  std::uint64_t h1;  // first output word
  std::uint64_t h2;  // second output word
};

SipHash128 sipHash13x128(std::uint64_t k0, std::uint64_t k1, std::string_view bytes);

}  // namespace trellis
