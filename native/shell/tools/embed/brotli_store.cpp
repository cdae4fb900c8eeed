/*
 * Compresses a file in memory into one Brotli stream with a single encoder call.
 */
#include "brotli_store.hpp"

#include <brotli/encode.h>

namespace embed {

trellis::Expected<std::vector<std::uint8_t>> compressForStorage(std::string_view bytes) {
  std::vector<std::uint8_t> stream(BrotliEncoderMaxCompressedSize(bytes.size()));
  // The size bound is zero when it would not fit in `size_t`.
  if (stream.empty()) return trellis::Error{"file too large to compress"};
  // Capacity on the way in, bytes written on the way out.
  std::size_t size = stream.size();
  const bool ok =
      BrotliEncoderCompress(kBrotliQuality, kBrotliWindowBits, BROTLI_MODE_GENERIC, bytes.size(),
                            reinterpret_cast<const std::uint8_t*>(bytes.data()), &size,
                            stream.data()) == BROTLI_TRUE;
  if (!ok) return trellis::Error{"Brotli compression failed"};
  stream.resize(size);
  return stream;
}

}  // namespace embed
