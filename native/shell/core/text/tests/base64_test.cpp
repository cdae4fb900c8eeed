/*
 * Encodes texts of zero to six bytes, covering every remainder modulo three, and expects decoding
 * to return them.
 */
#include "trellis/base64.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace trellis {
namespace {

TEST(Base64, EncodingRoundTrips) {
  for (std::string_view text : {"", "f", "fo", "foo", "foob", "fooba", "foobar"}) {
    const std::vector<std::uint8_t> bytes(text.begin(), text.end());
    const std::string encoded = encodeBase64(bytes);
    EXPECT_EQ(encoded.size() % 4, 0u);
    EXPECT_EQ(decodeBase64(encoded), bytes) << encoded;
  }
  // A fixed text catches a mistake that both directions share.
  EXPECT_EQ(encodeBase64(std::vector<std::uint8_t>{'f', 'o', 'o', 'b'}), "Zm9vYg==");
}

}  // namespace
}  // namespace trellis
