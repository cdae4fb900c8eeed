// Any text as Base64, and any bytes encoded by OpenSSL: the decoder takes exactly the canonical
// padded text, so decoding is the inverse of encoding both ways.
#include <openssl/evp.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "trellis/base64.hpp"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

std::string encode(const std::uint8_t* data, std::size_t size) {
  std::string text(4 * ((size + 2) / 3) + 1, '\0');
  const int length =
      EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), data, static_cast<int>(size));
  text.resize(static_cast<std::size_t>(length));
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // Text the decoder takes is the one text that encodes its bytes.
  if (const std::optional<trellis::Bytes> bytes = trellis::decodeBase64(text)) {
    check(encode(bytes->data(), bytes->size()) == text);
  }
  // The input as bytes comes back whole.
  const std::optional<trellis::Bytes> back = trellis::decodeBase64(encode(data, size));
  check(back &&
        std::string_view(reinterpret_cast<const char*>(back->data()), back->size()) == text);
  return 0;
}
