/*
 * Makes the bridge's key: 16 bytes from the system's random source, written as 32 lowercase hex
 * digits, or that source's error if it fails.
 */
#include <array>

#include "os_random.hpp"
#include "trellis/bridge.hpp"

namespace trellis {

Expected<std::string> newInvocationKey() {
  std::array<std::uint8_t, 16> bytes{};
  if (Expected<void> filled = fillFromOsRandom(bytes); !filled) return filled.error();
  constexpr std::string_view kHex = "0123456789abcdef";
  std::string key;
  key.reserve(bytes.size() * 2);
  for (const std::uint8_t byte : bytes) {
    key.push_back(kHex[byte >> 4]);
    key.push_back(kHex[byte & 0x0F]);
  }
  return key;
}

}  // namespace trellis
