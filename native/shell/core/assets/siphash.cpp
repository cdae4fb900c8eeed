/*
 * Computes SipHash-1-3 with a 128-bit result. The input is absorbed in 8-byte little-endian words,
 * then a last word holding the leftover bytes and the length, and two finalizations of the same
 * state give the two halves.
 */
#include "trellis/siphash.hpp"

#include <bit>
#include <cstddef>

namespace trellis {
namespace {

struct SipState {
  std::uint64_t v0, v1, v2, v3;

  void round() {
    v0 += v1;
    v1 = std::rotl(v1, 13);
    v1 ^= v0;
    v0 = std::rotl(v0, 32);
    v2 += v3;
    v3 = std::rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = std::rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = std::rotl(v1, 17);
    v1 ^= v2;
    v2 = std::rotl(v2, 32);
  }

  void compress(std::uint64_t word) {
    v3 ^= word;
    round();  // one compression round: the "1" of SipHash-1-3
    v0 ^= word;
  }

  std::uint64_t finalRounds() {
    round();
    round();
    round();
    return v0 ^ v1 ^ v2 ^ v3;
  }
};

// Assembles the word byte by byte, so the result does not depend on the machine's byte order or on
// alignment. `count` must be at most 8; zero gives 0.
std::uint64_t readLittleEndian(const unsigned char* bytes, std::size_t count) {
  std::uint64_t word = 0;
  for (std::size_t i = 0; i < count; ++i) word |= std::uint64_t{bytes[i]} << (8 * i);
  return word;
}

}  // namespace

SipHash128 sipHash13x128(std::uint64_t k0, std::uint64_t k1, std::string_view bytes) {
  SipState s{0x736f6d6570736575ULL ^ k0, 0x646f72616e646f6dULL ^ k1, 0x6c7967656e657261ULL ^ k0,
             0x7465646279746573ULL ^ k1};
  s.v1 ^= 0xee;  // the 128-bit variant's domain separation

  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t whole = bytes.size() / 8 * 8;
  for (std::size_t i = 0; i < whole; i += 8) s.compress(readLittleEndian(data + i, 8));
  // The top byte holds the length modulo 256 and at most seven tail bytes fit below it. For 11
  // bytes, 8 form a whole word and 3 land here under the length 11.
  const std::uint64_t last =
      (std::uint64_t{bytes.size()} << 56) | readLittleEndian(data + whole, bytes.size() - whole);
  s.compress(last);

  s.v2 ^= 0xee;
  const std::uint64_t h1 = s.finalRounds();
  s.v1 ^= 0xdd;
  // Continues from the state the first finalization left, so the two calls cannot be swapped.
  const std::uint64_t h2 = s.finalRounds();
  return {h1, h2};
}

}  // namespace trellis
