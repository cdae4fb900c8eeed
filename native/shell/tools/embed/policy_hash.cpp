/*
 * Turns script text into content-security-policy hash sources through OpenSSL, and pulls inline
 * scripts out of an HTML page with a forward scan. For each script tag, inlineScripts finds the
 * end of the start tag, checks its attributes for src and cuts out the body up to the end tag. The
 * bodies come back normalised but unhashed; sha256Source turns one into a source.
 */
#include "policy_hash.hpp"

#include <openssl/evp.h>
#include <openssl/sha.h>

#include <algorithm>
#include <array>

namespace embed {
namespace {

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

std::size_t findNoCase(std::string_view haystack, std::string_view needle, std::size_t from) {
  // `from` may equal the haystack's size, which finds nothing, but must not exceed it.
  const auto it = std::search(haystack.begin() + static_cast<std::ptrdiff_t>(from), haystack.end(),
                              needle.begin(), needle.end(),
                              [](char a, char b) { return lowerAscii(a) == lowerAscii(b); });
  return it == haystack.end() ? std::string_view::npos
                              : static_cast<std::size_t>(it - haystack.begin());
}

bool isTagSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

// End of the start tag beginning at `open` (the position of its ">"), skipping quoted values.
std::size_t tagEnd(std::string_view page, std::size_t open) {
  char quote = 0;
  for (std::size_t i = open; i < page.size(); ++i) {
    // A ">" inside quotes, as in data-x="a>b", does not end the tag; only the quote character that
    // opened the value closes it.
    if (quote != 0) {
      if (page[i] == quote) quote = 0;
    } else if (page[i] == '"' || page[i] == '\'') {
      quote = page[i];
    } else if (page[i] == '>') {
      return i;
    }
  }
  return std::string_view::npos;
}

// Whether the attributes of a start tag name a src attribute.
bool hasSrcAttribute(std::string_view attributes) {
  // Searching on after a rejected match matters: in data-src="a" src="b" the first hit follows
  // "-", the second a space.
  for (std::size_t at = findNoCase(attributes, "src", 0); at != std::string_view::npos;
       at = findNoCase(attributes, "src", at + 1)) {
    const bool startsName = at == 0 || isTagSpace(attributes[at - 1]);
    const std::size_t after = at + 3;
    const bool endsName = after == attributes.size() || isTagSpace(attributes[after]) ||
                          attributes[after] == '=' || attributes[after] == '/';
    if (startsName && endsName) return true;
  }
  return false;
}

std::string normaliseNewlines(std::string_view text, bool loneCarriageReturns) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Dropping the CR leaves its LF for the next round. "a\r\nb\rc" becomes "a\nb\nc", or
    // "a\nb\rc" when lone CRs are kept.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out += (text[i] == '\r' && loneCarriageReturns) ? '\n' : text[i];
  }
  return out;
}

}  // namespace

std::string sha256Source(std::string_view bytes) {
  std::array<unsigned char, SHA256_DIGEST_LENGTH> digest{};
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest.data());
  // 32 digest bytes encode to 4 * 11 = 44 characters; the extra byte holds the NUL that
  // EVP_EncodeBlock appends and leaves out of its returned length.
  std::array<unsigned char, 4 * ((SHA256_DIGEST_LENGTH + 2) / 3) + 1> base64{};
  const int length = EVP_EncodeBlock(base64.data(), digest.data(), SHA256_DIGEST_LENGTH);
  return "'sha256-" + std::string(reinterpret_cast<const char*>(base64.data()), length) + "'";
}

std::string scriptFileSource(std::string_view fileBytes) {
  return sha256Source(normaliseNewlines(fileBytes, false));
}

std::vector<std::string> inlineScripts(std::string_view page) {
  std::vector<std::string> scripts;
  std::size_t at = 0;
  while ((at = findNoCase(page, "<script", at)) != std::string_view::npos) {
    const std::size_t nameEnd = at + 7;
    if (nameEnd < page.size() && !isTagSpace(page[nameEnd]) && page[nameEnd] != '>' &&
        page[nameEnd] != '/') {
      at = nameEnd;  // <scripts>, <script-x>: another element
      continue;
    }
    const std::size_t close = tagEnd(page, nameEnd);
    if (close == std::string_view::npos) break;
    const std::size_t bodyEnd = findNoCase(page, "</script", close + 1);
    // Without an end tag, the rest of the page is the body.
    const std::size_t contentEnd = bodyEnd == std::string_view::npos ? page.size() : bodyEnd;
    if (!hasSrcAttribute(page.substr(nameEnd, close - nameEnd))) {
      scripts.push_back(normaliseNewlines(page.substr(close + 1, contentEnd - close - 1), true));
    }
    if (bodyEnd == std::string_view::npos) break;
    // Resuming after the body keeps a "<script" inside it from counting as another block.
    at = bodyEnd + 8;
  }
  return scripts;
}

}  // namespace embed
