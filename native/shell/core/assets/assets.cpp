#include "trellis/assets.hpp"

#include <brotli/decode.h>

namespace trellis {

std::optional<std::vector<std::uint8_t>> lookup(const AssetTable& table, std::string_view key) {
  const StoredFile* file = findEntry(table.files, key);
  if (file == nullptr) return std::nullopt;
  // The recorded size lets one call expand the stream straight into its final buffer. A stream
  // that stops short, runs long or breaks the format is as good as missing.
  std::vector<std::uint8_t> expanded(file->expandedSize);
  std::uint8_t spare = 0;  // BrotliDecoderDecompress wants a valid pointer even for 0 bytes
  std::size_t produced = expanded.size();
  const BrotliDecoderResult result =
      BrotliDecoderDecompress(file->stream.size(), file->stream.data(), &produced,
                              expanded.empty() ? &spare : expanded.data());
  if (result != BROTLI_DECODER_RESULT_SUCCESS || produced != expanded.size()) return std::nullopt;
  return expanded;
}

std::vector<PolicyHash> policyHashes(const AssetTable& table, std::string_view key) {
  std::vector<PolicyHash> hashes(table.globalHashes.begin(), table.globalHashes.end());
  if (const PageHashes* page = findEntry(table.pageHashes, key)) {
    hashes.insert(hashes.end(), page->hashes.begin(), page->hashes.end());
  }
  return hashes;
}

}  // namespace trellis
