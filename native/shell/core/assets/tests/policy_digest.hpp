// The test's own SHA-256 hash source, to check the build tool's against.
#pragma once

#include <openssl/evp.h>
#include <openssl/sha.h>

#include <string>
#include <string_view>

// A 32-byte digest encodes to 44 characters plus a terminating NUL, which fits the 64-byte buffer;
// prefix and quotes bring the source to 53.
inline std::string expectedHashSource(std::string_view bytes) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
  unsigned char base64[64];
  const int length = EVP_EncodeBlock(base64, digest, SHA256_DIGEST_LENGTH);
  return "'sha256-" + std::string(reinterpret_cast<char*>(base64), length) + "'";
}

// Erases only the CR of each pair; a lone CR stays.
inline std::string withoutCarriageReturnLineFeeds(std::string text) {
  for (std::size_t at; (at = text.find("\r\n")) != std::string::npos;) text.erase(at, 1);
  return text;
}
