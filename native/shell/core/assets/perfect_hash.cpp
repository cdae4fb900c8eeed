#include "trellis/perfect_hash.hpp"

#include <algorithm>
#include <numeric>
#include <set>

#include "trellis/siphash.hpp"

namespace trellis {
namespace {

// Average keys per displacement pair: few pairs keep the index small, and with slots tried
// over every (d1, d2) the search still succeeds at once for such loads.
constexpr std::size_t kKeysPerPair = 5;
constexpr std::uint64_t kSeedAttempts = 1000;

// Fixed seed sequence (splitmix64 of a counter) so every build finds the same index.
std::uint64_t candidateSeed(std::uint64_t attempt) {
  std::uint64_t z = (attempt + 1) * 0x9e3779b97f4a7c15ULL;
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

// Places every bucket, largest first, at the first (d1, d2) that puts all of its keys into
// free slots of their own. Nothing when some bucket fits nowhere under this seed.
std::optional<PerfectHashIndex> placeWithSeed(std::span<const std::string_view> keys,
                                              std::uint64_t seed) {
  const std::size_t n = keys.size();
  const std::size_t pairCount = (n + kKeysPerPair - 1) / kKeysPerPair;

  std::vector<KeyHash> hashes;
  hashes.reserve(n);
  std::vector<std::vector<std::size_t>> buckets(pairCount);
  for (std::size_t i = 0; i < n; ++i) {
    hashes.push_back(hashKey(keys[i], seed));
    buckets[hashes.back().g % pairCount].push_back(i);
  }
  std::vector<std::size_t> bucketOrder(pairCount);
  std::iota(bucketOrder.begin(), bucketOrder.end(), std::size_t{0});
  std::stable_sort(bucketOrder.begin(), bucketOrder.end(), [&](std::size_t a, std::size_t b) {
    return buckets[a].size() > buckets[b].size();
  });

  PerfectHashIndex index{seed, std::vector<Displacement>(pairCount, Displacement{0, 0}),
                         std::vector<std::size_t>(n)};
  std::vector<bool> taken(n, false);
  std::vector<std::size_t> slots;
  for (std::size_t bucket : bucketOrder) {
    const auto& members = buckets[bucket];
    if (members.empty()) break;
    bool placed = false;
    for (std::uint32_t d1 = 0; d1 < n && !placed; ++d1) {
      for (std::uint32_t d2 = 0; d2 < n && !placed; ++d2) {
        slots.clear();
        for (std::size_t key : members) {
          const std::size_t slot = displacedSlot(hashes[key], {d1, d2}, n);
          if (taken[slot] || std::find(slots.begin(), slots.end(), slot) != slots.end()) break;
          slots.push_back(slot);
        }
        if (slots.size() != members.size()) continue;
        for (std::size_t i = 0; i < members.size(); ++i) {
          taken[slots[i]] = true;
          index.keyAtSlot[slots[i]] = members[i];
        }
        index.pairs[bucket] = {d1, d2};
        placed = true;
      }
    }
    if (!placed) return std::nullopt;
  }
  return index;
}

}  // namespace

KeyHash hashKey(std::string_view key, std::uint64_t seed) {
  const SipHash128 h = sipHash13x128(0, seed, key);
  return {static_cast<std::uint32_t>(h.h1 >> 32), static_cast<std::uint32_t>(h.h1),
          static_cast<std::uint32_t>(h.h2)};
}

std::size_t displacedSlot(const KeyHash& hash, Displacement pair, std::size_t entryCount) {
  const std::uint32_t mixed = pair.d2 + hash.f1 * pair.d1 + hash.f2;  // wraps at 2^32
  return mixed % entryCount;
}

std::size_t slotOf(std::string_view key, std::uint64_t seed, std::span<const Displacement> pairs,
                   std::size_t entryCount) {
  const KeyHash hash = hashKey(key, seed);
  return displacedSlot(hash, pairs[hash.g % pairs.size()], entryCount);
}

std::optional<PerfectHashIndex> buildPerfectHash(std::span<const std::string_view> keys) {
  if (keys.empty()) return PerfectHashIndex{};
  if (std::set<std::string_view>(keys.begin(), keys.end()).size() != keys.size()) {
    return std::nullopt;
  }
  for (std::uint64_t attempt = 0; attempt < kSeedAttempts; ++attempt) {
    if (auto index = placeWithSeed(keys, candidateSeed(attempt))) return index;
  }
  return std::nullopt;
}

}  // namespace trellis
