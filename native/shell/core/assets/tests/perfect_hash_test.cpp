/*
 * Pins the hash and slot arithmetic to fixed values, then checks the index builder by its
 * properties. Built indexes are turned into maps and searched, so the builder and the lookup are
 * tested against each other. Both must use the same slot rule, or keys would be missed.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "trellis/perfect_hash.hpp"
#include "trellis/siphash.hpp"

namespace {

constexpr std::uint64_t kReferenceSeed = 0x25543C529F98DDD2ULL;

TEST(SipHash13x128, MatchesTheReferenceVector) {
  const trellis::SipHash128 h = trellis::sipHash13x128(0, kReferenceSeed, "/index.html");
  EXPECT_EQ(h.h1, 0x56e5f82c18534dc6ULL);
  EXPECT_EQ(h.h2, 0x1141aeb2aac1435aULL);
}

// Lengths 0 to 17 run through zero, one and two whole blocks with different tails. As the message
// holds only zero bytes, lengths 1 and 2 differ solely in the length byte of the final word.
TEST(SipHash13x128, EveryByteAndLengthCounts) {
  // Messages around the 8-byte block boundary take the tail path differently.
  std::set<std::pair<std::uint64_t, std::uint64_t>> seen;
  std::string message;
  for (int length = 0; length <= 17; ++length) {
    const auto h = trellis::sipHash13x128(0, kReferenceSeed, message);
    EXPECT_TRUE(seen.insert({h.h1, h.h2}).second) << "length " << length;
    message.push_back('\0');  // trailing zero bytes must still change the hash
  }
  // The seed enters as the second key half, just as hashKey passes it; a new seed has to reshuffle
  // the keys for the builder's retries to be of use.
  const auto a = trellis::sipHash13x128(0, 1, "/main.js");
  const auto b = trellis::sipHash13x128(0, 2, "/main.js");
  EXPECT_NE(a.h1, b.h1);
}

// With one pair, g has no influence, and {1, 0} reduces the rule to (f1 + f2) mod 5. For
// "/index.html" that is 0x18534dc6 + 0xaac1435a = 0xc3149120, which leaves 2.
TEST(SlotRule, PlacesTheReferenceKeys) {
  const trellis::Displacement pairs[] = {{1, 0}};
  EXPECT_EQ(trellis::slotOf("/styles.css", kReferenceSeed, pairs, 5), 1u);
  EXPECT_EQ(trellis::slotOf("/index.html", kReferenceSeed, pairs, 5), 2u);
  EXPECT_EQ(trellis::slotOf("/main.js", kReferenceSeed, pairs, 5), 3u);
}

// g and f1 are the high and low halves of h1, and f2 is the low half of h2; the high half of h2
// goes unused.
TEST(SlotRule, SplitsTheHashIntoGAndFs) {
  const trellis::KeyHash hash = trellis::hashKey("/index.html", kReferenceSeed);
  EXPECT_EQ(hash.g, 0x56e5f82cu);
  EXPECT_EQ(hash.f1, 0x18534dc6u);
  EXPECT_EQ(hash.f2, 0xaac1435au);
  // d2 + f1*d1 + f2 wraps at 2^32 before the modulo.
  const std::uint32_t wrapped = 7u + 0x18534dc6u * 3u + 0xaac1435au;
  EXPECT_EQ(trellis::displacedSlot(hash, {3, 7}, 1000), wrapped % 1000u);
}

std::vector<std::string> manyKeys(std::size_t count) {
  std::vector<std::string> keys;
  for (std::size_t i = 0; i < count; ++i) keys.push_back("/assets/file-" + std::to_string(i));
  return keys;
}

struct Entry {
  std::string_view key;
};

class Placement : public ::testing::TestWithParam<std::size_t> {};

TEST_P(Placement, GivesEveryKeyASlotOfItsOwn) {
  // The views in `keys` and later in `entries` point into these strings, so `owned` must outlive
  // them.
  const std::vector<std::string> owned = manyKeys(GetParam());
  const std::vector<std::string_view> keys(owned.begin(), owned.end());
  const auto index = trellis::buildPerfectHash(keys);
  ASSERT_TRUE(index.has_value());
  ASSERT_EQ(index->keyAtSlot.size(), keys.size());
  EXPECT_EQ(std::set<std::size_t>(index->keyAtSlot.begin(), index->keyAtSlot.end()).size(),
            keys.size());

  std::vector<Entry> entries;
  // keyAtSlot maps a slot to the index of its key, so entries have to be laid out in slot order,
  // not in key order.
  for (std::size_t i : index->keyAtSlot) entries.push_back({keys[i]});
  const trellis::PerfectHashMap<Entry> map{index->seed, index->pairs, entries};
  for (std::string_view key : keys) {
    const Entry* found = trellis::findEntry(map, key);
    ASSERT_NE(found, nullptr) << key;
    EXPECT_EQ(found->key, key);
  }
  // There are as many slots as keys, so an absent key also lands on an occupied slot, and only
  // comparing the stored key can reject it.
  EXPECT_EQ(trellis::findEntry(map, std::string_view("/assets/file-x")), nullptr);
  EXPECT_EQ(trellis::findEntry(map, std::string_view("")), nullptr);

  // Reproducible builds: the same keys give the same index.
  const auto again = trellis::buildPerfectHash(keys);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->seed, index->seed);
  EXPECT_EQ(again->keyAtSlot, index->keyAtSlot);
}

// At five keys per pair these sizes give 1, 1 and 60 displacement pairs: a single key, one full
// average bucket, and many buckets competing for slots.
INSTANTIATE_TEST_SUITE_P(KeyCounts, Placement, ::testing::Values(1, 5, 300));

// slotOf would take a remainder by zero here, so findEntry has to answer for an empty map without
// it.
TEST(Placement, EmptyMapAnswersAbsent) {
  const auto index = trellis::buildPerfectHash({});
  ASSERT_TRUE(index.has_value());
  EXPECT_TRUE(index->pairs.empty());
  EXPECT_TRUE(index->keyAtSlot.empty());
  const trellis::PerfectHashMap<Entry> empty{};
  EXPECT_EQ(trellis::findEntry(empty, std::string_view("/index.html")), nullptr);
}

// Equal keys hash alike under any seed and could not get separate slots, so the builder refuses
// them before trying one.
TEST(Placement, RefusesDuplicateKeys) {
  const std::vector<std::string_view> keys{"/a", "/b", "/a"};
  EXPECT_FALSE(trellis::buildPerfectHash(keys).has_value());
}

}  // namespace
