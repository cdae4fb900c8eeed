#include "trellis/live/download_names.hpp"

#include <algorithm>
#include <array>

#include "trellis/concat.hpp"
#include "trellis/utf8.hpp"

namespace trellis {
namespace {

constexpr std::string_view kFallbackName = "download";
constexpr std::size_t kMaxExtensionBytes = 16;

// Characters that would hide or change what a name says: C0 and C1 controls, DEL, line and
// paragraph separators, the bidirectional formatting marks that can make "exe.txt" read as
// "txt.exe", and the format characters that show nothing at all. The joiners (U+200C, U+200D)
// stay: some scripts and emoji need them to be written right.
bool isHidden(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0xAD || c == 0x061C || c == 0x180E ||
         c == 0x200B || c == 0x200E || c == 0x200F || c == 0x2028 || c == 0x2029 ||
         (c >= 0x202A && c <= 0x202E) || (c >= 0x2060 && c <= 0x2064) ||
         (c >= 0x2066 && c <= 0x206F) || c == 0xFEFF || (c >= 0xFFF9 && c <= 0xFFFB);
}

// Characters Windows refuses in names, and both systems' separators.
bool isForbidden(char32_t c) {
  return c == '<' || c == '>' || c == ':' || c == '"' || c == '/' || c == '\\' || c == '|' ||
         c == '?' || c == '*';
}

// Decodes one code point of valid UTF-8 at `at`; sets `length` to its bytes.
char32_t decodeAt(std::string_view text, std::size_t at, std::size_t& length) {
  const auto lead = static_cast<unsigned char>(text[at]);
  length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  char32_t c = length == 1 ? lead : lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    c = c << 6 | (static_cast<unsigned char>(text[at + i]) & 0x3F);
  }
  return c;
}

std::string lowerAscii(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
  return out;
}

// Windows opens a device for these whatever the extension ("nul.txt" is NUL).
bool isReservedDeviceName(std::string_view name) {
  const std::string stem = lowerAscii(name.substr(0, name.find('.')));
  constexpr std::array<std::string_view, 4> plain{"con", "prn", "aux", "nul"};
  if (std::find(plain.begin(), plain.end(), stem) != plain.end()) return true;
  return stem.size() == 4 && (stem.starts_with("com") || stem.starts_with("lpt")) &&
         stem[3] >= '1' && stem[3] <= '9';
}

// Where the extension starts: the last dot, with ".tar" kept with a compression suffix after it.
std::size_t extensionStart(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return name.size();
  if (const std::size_t tar = name.rfind(".tar.", dot);
      tar != std::string_view::npos && tar > 0 && tar + 4 == dot) {
    return tar;
  }
  return dot;
}

// The longest prefix of `text` of at most `bytes` bytes that ends on a character boundary.
std::string_view utf8Prefix(std::string_view text, std::size_t bytes) {
  if (text.size() <= bytes) return text;
  std::size_t end = bytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

}  // namespace

std::string sanitiseDownloadName(std::string_view suggested) {
  const std::string text = toUtf8Lossy(suggested);
  // Only the last component of a path: a name never chooses its folder.
  const std::size_t lastSeparator = text.find_last_of("/\\");
  const std::string_view base = lastSeparator == std::string::npos
                                    ? std::string_view(text)
                                    : std::string_view(text).substr(lastSeparator + 1);
  std::string name;
  for (std::size_t at = 0, length = 0; at < base.size(); at += length) {
    const char32_t c = decodeAt(base, at, length);
    if (isHidden(c)) continue;
    if (isForbidden(c)) {
      name += '_';
    } else {
      name.append(base.substr(at, length));
    }
  }
  // Leading dots would hide the file (and ".." is no name); Windows drops trailing dots and
  // spaces itself, which could make two names one.
  const std::size_t first = name.find_first_not_of(". ");
  if (first == std::string::npos) return std::string(kFallbackName);
  name.erase(0, first);
  name.erase(name.find_last_not_of(". ") + 1);
  if (isReservedDeviceName(name)) name = concat({"_", name});

  if (name.size() > kMaxDownloadNameBytes) {
    std::size_t extension = extensionStart(name);
    if (name.size() - extension > kMaxExtensionBytes) extension = name.size();
    const std::string_view suffix = std::string_view(name).substr(extension);
    const std::string_view stem = utf8Prefix(std::string_view(name).substr(0, extension),
                                             kMaxDownloadNameBytes - suffix.size());
    name = std::string(stem).append(suffix);
  }
  return name;
}

std::string numberedName(std::string_view name, unsigned n) {
  if (n == 0) return std::string(name);
  const std::size_t extension = extensionStart(name);
  std::string out(name.substr(0, extension));
  out.append(" (").append(std::to_string(n)).append(")").append(name.substr(extension));
  return out;
}

}  // namespace trellis
