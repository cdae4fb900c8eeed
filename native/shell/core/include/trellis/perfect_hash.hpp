// The slot rule of the embedded maps (hash, displace and compress) and the search that builds
// an index for it. The build tool places entries with `buildPerfectHash`; lookups find them with
// `findEntry`; both go through `slotOf`, so the two sides cannot drift apart.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace trellis {

struct Displacement {
  std::uint32_t d1;
  std::uint32_t d2;
};

// The three words of a key's hash under a map's seed: g picks the displacement pair, f1 and f2
// are displaced into a slot.
struct KeyHash {
  std::uint32_t g;
  std::uint32_t f1;
  std::uint32_t f2;
};

KeyHash hashKey(std::string_view key, std::uint64_t seed);

// (d2 + f1 * d1 + f2) mod entryCount, the sum and product wrapping at 2^32.
std::size_t displacedSlot(const KeyHash& hash, Displacement pair, std::size_t entryCount);

// The slot of `key` in a map of `entryCount` entries. `pairs` and `entryCount` must not be empty.
std::size_t slotOf(std::string_view key, std::uint64_t seed, std::span<const Displacement> pairs,
                   std::size_t entryCount);

// A read-only map whose entries lie in slot order. `Entry` has a `key` member.
template <class Entry>
struct PerfectHashMap {
  std::uint64_t seed = 0;
  std::span<const Displacement> pairs;
  std::span<const Entry> entries;
};

template <class Entry>
const Entry* findEntry(const PerfectHashMap<Entry>& map, std::string_view key) {
  if (map.entries.empty() || map.pairs.empty()) return nullptr;
  const Entry& entry = map.entries[slotOf(key, map.seed, map.pairs, map.entries.size())];
  return entry.key == key ? &entry : nullptr;
}

struct PerfectHashIndex {
  std::uint64_t seed = 0;
  std::vector<Displacement> pairs;
  // keyAtSlot[slot] is the position in the input of the key that lands in that slot.
  std::vector<std::size_t> keyAtSlot;
};

// Deterministic: the same keys always give the same index. Nothing for duplicate keys (they can
// never get slots of their own). Zero keys give an empty index.
std::optional<PerfectHashIndex> buildPerfectHash(std::span<const std::string_view> keys);

}  // namespace trellis
