/*
 * Chooses the content type to serve a file with, from its leading bytes where they are recognised
 * and otherwise from its extension. contentTypeFor first has sniff try HTML, XML, the fixed
 * signatures and MP4 in that order, then falls back to byExtension. Names ending in ".svg" skip
 * the sniffing. The types returned are views of string literals, so they stay valid for the whole
 * run.
 */
#include "content_type.hpp"

#include <array>
#include <cstddef>

namespace trellis {
namespace {

using ByteView = std::span<const std::uint8_t>;

// Bytes that contain a zero need an explicit length: built from a plain literal, the view would
// end at the first zero, and "\0asm" would become an empty pattern that matches any file.
struct Signature {
  std::size_t offset;
  std::string_view bytes;
  std::string_view type;
};

// Formats a front-end folder plausibly holds, recognised by fixed bytes at a fixed offset.
// RIFF containers are told apart by their form type at offset 8.
constexpr std::array kSignatures{
    Signature{0, "\x89PNG\r\n\x1A\n", "image/png"},
    Signature{0, "\xFF\xD8\xFF", "image/jpeg"},
    Signature{0, "GIF87a", "image/gif"},
    Signature{0, "GIF89a", "image/gif"},
    Signature{8, "WEBPVP", "image/webp"},
    Signature{0, std::string_view("\0\0\1\0", 4), "image/vnd.microsoft.icon"},
    Signature{0, "BM", "image/bmp"},
    Signature{0, "%PDF-", "application/pdf"},
    Signature{0, "%!PS-Adobe-", "application/postscript"},
    Signature{0, "PK\x03\x04", "application/zip"},
    Signature{0, "\x1F\x8B\x08", "application/x-gzip"},
    Signature{0, std::string_view("Rar!\x1A\x07\0", 7), "application/x-rar-compressed"},
    Signature{0, "7z\xBC\xAF\x27\x1C", "application/x-7z-compressed"},
    Signature{0, std::string_view("\0asm", 4), "application/wasm"},
    Signature{0, "wOFF", "font/woff"},
    Signature{0, "wOF2", "font/woff2"},
    Signature{0, "OTTO", "font/otf"},
    Signature{0, std::string_view("\0\1\0\0", 4), "font/ttf"},
    Signature{0, "ttcf", "font/collection"},
    Signature{0, std::string_view("OggS\0", 5), "application/ogg"},
    Signature{8, "WAVE", "audio/wave"},
    Signature{8, "AVI ", "video/avi"},
    Signature{8, "AIFF", "audio/aiff"},
    Signature{0, "ID3", "audio/mpeg"},
    Signature{0, std::string_view("MThd\0\0\0\x06", 8), "audio/midi"},
    Signature{0, "\x1A\x45\xDF\xA3", "video/webm"},
};

// Tags that mark a document as HTML when one opens it (after leading whitespace).
constexpr std::array<std::string_view, 17> kHtmlOpenings{"<!DOCTYPE HTML",
                                                         "<HTML",
                                                         "<HEAD",
                                                         "<SCRIPT",
                                                         "<IFRAME",
                                                         "<H1",
                                                         "<DIV",
                                                         "<FONT",
                                                         "<TABLE",
                                                         "<A",
                                                         "<STYLE",
                                                         "<TITLE",
                                                         "<B",
                                                         "<BODY",
                                                         "<BR",
                                                         "<P",
                                                         "<!--"};

bool startsWithAt(ByteView body, std::size_t offset, std::string_view bytes) {
  if (body.size() < offset + bytes.size()) return false;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // The cast matters where char is signed: '\x89' would be -119 there and never equal the byte
    // 137.
    if (body[offset + i] != static_cast<std::uint8_t>(bytes[i])) return false;
  }
  return true;
}

std::uint8_t asciiUpper(std::uint8_t c) { return c >= 'a' && c <= 'z' ? c - ('a' - 'A') : c; }

bool isHtmlText(ByteView body) {
  std::size_t at = 0;
  while (at < body.size() && (body[at] == '\t' || body[at] == '\n' || body[at] == '\f' ||
                              body[at] == '\r' || body[at] == ' ')) {
    ++at;
  }
  // Only the body is upper-cased for the comparison, so the openings in the table have to be
  // written in capitals.
  for (std::string_view opening : kHtmlOpenings) {
    // The extra byte is the one read after the tag, so this check keeps that access in range. It
    // skips rather than returns because a shorter opening may still fit: "<p>" is too short for
    // "<HTML" but just long enough for "<P".
    if (body.size() < at + opening.size() + 1) continue;
    bool same = true;
    for (std::size_t i = 0; i < opening.size() && same; ++i) {
      same = asciiUpper(body[at + i]) == static_cast<std::uint8_t>(opening[i]);
    }
    const std::uint8_t after = body[at + opening.size()];
    // The tag name has to end here, or "<B" would claim any longer name that begins with b. For
    // "<br>" the byte after "<B" is 'r', so the search goes on until "<BR" is followed by '>'.
    if (same && (after == '>' || after == ' ')) return true;
  }
  return false;
}

// Reads four bytes without a bounds check, so the caller must know that at + 4 lies within the
// body. The bytes 00 00 00 18 give 24.
std::uint32_t bigEndian32(ByteView body, std::size_t at) {
  return std::uint32_t{body[at]} << 24 | std::uint32_t{body[at + 1]} << 16 |
         std::uint32_t{body[at + 2]} << 8 | std::uint32_t{body[at + 3]};
}

// An ISO base media file whose "ftyp" box names an "mp4" brand, major or compatible.
bool isMp4(ByteView body) {
  if (body.size() < 12 || !startsWithAt(body, 4, "ftyp")) return false;
  const std::uint32_t boxSize = bigEndian32(body, 0);
  // The whole box must be present, since brands are looked for up to its end. Sizes below 12 can't
  // hold the major brand at offset 8, and brands are four bytes each, hence the multiple of 4.
  if (boxSize < 12 || boxSize > body.size() || boxSize % 4 != 0) return false;
  if (startsWithAt(body, 8, "mp4")) return true;
  // Starts at 16 because bytes 12 to 15 hold the minor version, not a brand. With a box of 24
  // bytes it tries offsets 16 and 20 and then stops; a box of 12 or 16 has no compatible brands to
  // try.
  for (std::size_t at = 16; at + 3 <= boxSize; at += 4) {
    if (startsWithAt(body, at, "mp4")) return true;
  }
  return false;
}

// An empty result means that nothing was recognised. HTML may follow leading whitespace, while the
// XML declaration and the signatures are matched at their exact offsets.
std::string_view sniff(ByteView body) {
  if (isHtmlText(body)) return "text/html";
  if (startsWithAt(body, 0, "<?xml")) return "text/xml";
  for (const Signature& signature : kSignatures) {
    // Any row at offset 8 is bound to this condition, including rows added later. "RIFF", four
    // size bytes and "WAVE" give audio/wave; "WAVE" at offset 8 after other bytes does not.
    if (signature.offset == 8 && !startsWithAt(body, 0, "RIFF")) continue;
    if (startsWithAt(body, signature.offset, signature.bytes)) return signature.type;
  }
  // Kept out of the table because its brand can sit at varying offsets.
  if (isMp4(body)) return "video/mp4";
  return {};
}

struct Extension {
  std::string_view extension;
  std::string_view type;
};

constexpr std::array kExtensions{
    Extension{"bin", "application/octet-stream"},
    Extension{"css", "text/css"},
    Extension{"less", "text/css"},
    Extension{"sass", "text/css"},
    Extension{"styl", "text/css"},
    Extension{"csv", "text/csv"},
    Extension{"html", "text/html"},
    Extension{"ico", "image/vnd.microsoft.icon"},
    Extension{"js", "text/javascript"},
    Extension{"mjs", "text/javascript"},
    Extension{"json", "application/json"},
    Extension{"jsonld", "application/ld+json"},
    Extension{"mp4", "video/mp4"},
    Extension{"rtf", "application/rtf"},
    Extension{"svg", "image/svg+xml"},
    Extension{"txt", "text/plain"},
};

std::string_view byExtension(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  // Without a dot the whole name counts as the extension, so a file called "css" gets text/css.
  // "app.min.js" yields "js". The comparison is case-sensitive, so "A.CSS" finds no entry.
  const std::string_view extension = dot == std::string_view::npos ? name : name.substr(dot + 1);
  for (const Extension& entry : kExtensions) {
    if (entry.extension == extension) return entry.type;
  }
  // Unknown extensions count as pages, so an unrecognised body under such a name is served as
  // HTML.
  return "text/html";
}

}  // namespace

std::string_view contentTypeFor(std::string_view name, ByteView body) {
  // SVG is XML text that could open like HTML; its name is trusted over its bytes.
  if (!name.ends_with(".svg")) {
    // Recognised bytes win over the name: PNG data called "photo.txt" is image/png. An empty body
    // matches nothing, so an empty "app.js" still gets text/javascript from its extension.
    const std::string_view sniffed = sniff(body);
    if (!sniffed.empty() && sniffed != "text/plain") return sniffed;
  }
  return byExtension(name);
}

}  // namespace trellis
