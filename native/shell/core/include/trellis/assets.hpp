// The embedded front-end files: a read-only table generated at build time by trellis-embed.
// Everything here refers to data in the executable's read-only segment; copying an AssetTable
// copies a few spans, never the files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "trellis/perfect_hash.hpp"

namespace trellis {

enum class HashKind { Script, Style };

// A content-security-policy hash source: "'sha256-" + Base64 digest + "'".
struct PolicyHash {
  HashKind kind;
  std::string_view source;
};

struct StoredFile {
  std::string_view key;                  // "/" + path relative to the front-end folder
  std::span<const std::uint8_t> stream;  // one complete Brotli stream
  std::size_t expandedSize;              // bytes the stream must expand to
};

struct PageHashes {
  std::string_view key;  // key of an HTML file
  std::span<const PolicyHash> hashes;
};

struct AssetTable {
  PerfectHashMap<StoredFile> files;
  std::span<const PolicyHash> globalHashes;  // belong to every HTML page
  PerfectHashMap<PageHashes> pageHashes;     // empty unless a policy is configured
  std::optional<std::string_view> contentSecurityPolicy;
};

// The expanded bytes of the file under `key`, in a buffer of the caller's own. Nothing for an
// absent key or a stream that does not expand to exactly its recorded size.
std::optional<std::vector<std::uint8_t>> lookup(const AssetTable& table, std::string_view key);

// The global hashes followed by the page's own (none of those when the key is absent).
std::vector<PolicyHash> policyHashes(const AssetTable& table, std::string_view key);

// `policy` with the hashes added: script hashes to script-src, style hashes to style-src. A
// missing directive is created from default-src's sources; with neither, the policy does not
// restrict that kind and is left as it is, since adding a directive would only forbid more.
std::string completePolicy(std::string_view policy, std::span<const PolicyHash> hashes);

}  // namespace trellis
