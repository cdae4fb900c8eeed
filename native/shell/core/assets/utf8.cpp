#include "utf8.hpp"

#include <cstddef>

namespace trellis {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Length of the well-formed sequence at `at`, or 0 with `invalidLength` set to the bytes of its
// maximal subpart (at least 1), which together stand for one U+FFFD.
std::size_t wellFormedLength(std::string_view s, std::size_t at, std::size_t& invalidLength) {
  const auto lead = static_cast<unsigned char>(s[at]);
  invalidLength = 1;
  if (lead < 0x80) return 1;
  std::size_t trail = 0;
  unsigned char low = 0x80, high = 0xBF;  // allowed range of the first trailing byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    trail = 1;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    trail = 2;
    if (lead == 0xE0) low = 0xA0;   // overlong
    if (lead == 0xED) high = 0x9F;  // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    trail = 3;
    if (lead == 0xF0) low = 0x90;   // overlong
    if (lead == 0xF4) high = 0x8F;  // beyond U+10FFFF
  } else {
    return 0;
  }
  std::size_t next = at + 1;
  for (std::size_t i = 0; i < trail; ++i, ++next, low = 0x80, high = 0xBF) {
    if (next >= s.size()) break;
    const auto byte = static_cast<unsigned char>(s[next]);
    if (byte < low || byte > high) break;
  }
  if (next - at == trail + 1) return trail + 1;
  invalidLength = next - at;
  return 0;
}

}  // namespace

bool isValidUtf8(std::string_view bytes) {
  std::size_t invalid = 0;
  for (std::size_t at = 0; at < bytes.size();) {
    const std::size_t length = wellFormedLength(bytes, at, invalid);
    if (length == 0) return false;
    at += length;
  }
  return true;
}

std::string toUtf8Lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t invalid = 0;
  for (std::size_t at = 0; at < bytes.size();) {
    if (const std::size_t length = wellFormedLength(bytes, at, invalid)) {
      out.append(bytes.substr(at, length));
      at += length;
    } else {
      out.append(kReplacement);
      at += invalid;
    }
  }
  return out;
}

}  // namespace trellis
