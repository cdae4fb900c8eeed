/*
 * Converts between bytes and padded Base64 text. Both directions work on 24-bit groups, three
 * bytes against four characters of six bits each. The decoder is strict: it accepts just the one
 * text the encoder would write for given bytes, and answers nullopt for anything else.
 */
#include "trellis/base64.hpp"

#include <algorithm>
#include <array>

namespace trellis {
namespace {

constexpr std::uint8_t kInvalid = 0xFF;
constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Inverts the alphabet at compile time. Real values are 0 to 63, so kInvalid cannot be mistaken
// for one. '=' stays invalid here as well, since the decoder handles it before the lookup.
constexpr std::array<std::uint8_t, 256> makeDecodeTable() {
  std::array<std::uint8_t, 256> table{};
  table.fill(kInvalid);
  for (std::size_t i = 0; i < kAlphabet.size(); ++i) {
    table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::uint8_t>(i);
  }
  return table;
}

constexpr std::array<std::uint8_t, 256> kDecode = makeDecodeTable();

}  // namespace

std::optional<Bytes> decodeBase64(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::size_t padding = 0;
  // A non-empty text has at least four characters by now, so reading the last but one is in range.
  if (!text.empty() && text.back() == '=') padding = text[text.size() - 2] == '=' ? 2 : 1;
  Bytes bytes;
  bytes.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    std::uint32_t group = 0;
    for (std::size_t j = 0; j < 4; ++j) {
      const char c = text[i + j];
      std::uint8_t value = 0;
      // A permitted '=' adds six zero bits, which keeps the data at the top of the group. With
      // "Zg==" padding is 2, so '=' may stand at j 2 and 3 only.
      if (c == '=') {
        // Padding only closes the last group.
        if (!last || j < 4 - padding) return std::nullopt;
      } else {
        value = kDecode[static_cast<unsigned char>(c)];
        if (value == kInvalid) return std::nullopt;
      }
      group = group << 6 | value;
    }
    const std::size_t count = last ? 3 - padding : 3;
    // Bits beyond the data must be zero, or two texts would decode to the same bytes.
    if (last && padding == 1 && (group & 0xFF) != 0) return std::nullopt;
    // "Zg==" gives the group 0x660000 and decodes to one byte, 0x66. "Zh==" gives 0x661000, whose
    // leftover bits are not zero, so it is refused.
    if (last && padding == 2 && (group & 0xFFFF) != 0) return std::nullopt;
    for (std::size_t k = 0; k < count; ++k) {
      bytes.push_back(static_cast<std::uint8_t>(group >> (16 - 8 * k)));
    }
  }
  return bytes;
}

// Four bytes take (4 + 2) / 3 * 4 = 8 characters. The text starts out filled with '=', so the
// padding is whatever the code below leaves unwritten.
std::string encodeBase64(std::span<const std::uint8_t> bytes) {
  // Sized once and written by index: replies carry megabytes of pixels.
  std::string text((bytes.size() + 2) / 3 * 4, '=');
  std::size_t out = 0;
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t group =
        std::uint32_t{bytes[i]} << 16 | std::uint32_t{bytes[i + 1]} << 8 | bytes[i + 2];
    // The group has 24 bits, so this shift leaves at most 63 and needs no mask.
    text[out++] = kAlphabet[group >> 18];
    text[out++] = kAlphabet[group >> 12 & 0x3F];
    text[out++] = kAlphabet[group >> 6 & 0x3F];
    text[out++] = kAlphabet[group & 0x3F];
  }
  const std::size_t rest = bytes.size() - i;
  if (rest > 0) {
    // The missing bytes count as zero, which is what the decoder demands of the unused bits.
    std::uint32_t group = std::uint32_t{bytes[i]} << 16;
    if (rest == 2) group |= std::uint32_t{bytes[i + 1]} << 8;
    text[out++] = kAlphabet[group >> 18];
    text[out++] = kAlphabet[group >> 12 & 0x3F];
    if (rest == 2) text[out] = kAlphabet[group >> 6 & 0x3F];
  }
  return text;
}

}  // namespace trellis
