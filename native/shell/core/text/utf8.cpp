/*
 * Decodes UTF-8 strictly, one sequence at a time. decodeUtf8At does the judging, and the other two
 * functions walk a text by the length it reports: one stops at the first bad sequence, the other
 * puts U+FFFD in its place.
 */
#include "trellis/utf8.hpp"

namespace trellis {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

}  // namespace

// `at` must be inside `bytes`. The length is at least 1 even on failure, so callers that advance
// by it always finish.
Utf8Unit decodeUtf8At(std::string_view bytes, std::size_t at) {
  const auto lead = static_cast<unsigned char>(bytes[at]);
  if (lead < 0x80) return {lead, 1};
  std::size_t trail = 0;
  char32_t value = 0;
  unsigned char low = 0x80, high = 0xBF;  // allowed range of the first trailing byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    trail = 1;
    value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    trail = 2;
    value = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;   // overlong
    if (lead == 0xED) high = 0x9F;  // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    trail = 3;
    value = lead & 0x07;
    if (lead == 0xF0) low = 0x90;   // overlong
    if (lead == 0xF4) high = 0x8F;  // beyond U+10FFFF
  } else {
    return {std::nullopt, 1};  // a trailing byte, an overlong lead (C0, C1) or F5..FF
  }
  std::size_t next = at + 1;
  // The narrowed range applies to the first trailing byte only; the loop step then widens it back
  // to 80..BF.
  for (std::size_t i = 0; i < trail; ++i, ++next, low = 0x80, high = 0xBF) {
    if (next >= bytes.size()) break;
    const auto byte = static_cast<unsigned char>(bytes[next]);
    if (byte < low || byte > high) break;
    value = (value << 6) | (byte & 0x3F);
  }
  // A break leaves `next` on the byte that did not fit, so that byte is not swallowed but read
  // afresh as a lead. For E2 82 followed by 'x' the length is 2 and 'x' survives.
  if (next - at == trail + 1) return {value, trail + 1};
  return {std::nullopt, next - at};
}

bool isValidUtf8(std::string_view bytes) {
  for (std::size_t at = 0; at < bytes.size();) {
    const Utf8Unit unit = decodeUtf8At(bytes, at);
    if (!unit.codePoint) return false;
    at += unit.length;
  }
  return true;
}

std::string toUtf8Lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t at = 0; at < bytes.size();) {
    const Utf8Unit unit = decodeUtf8At(bytes, at);
    // Valid sequences are copied as they stand rather than encoded again from the code point.
    out.append(unit.codePoint ? bytes.substr(at, unit.length) : kReplacement);
    at += unit.length;
  }
  return out;
}

}  // namespace trellis
