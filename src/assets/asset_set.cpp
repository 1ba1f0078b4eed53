#include "assets/asset_set.h"

#include <algorithm>
#include <cstdint>

#include <brotli/decode.h>

namespace quorvane {
namespace {

// One call into the whole output: the size is known from the table, and decoding straight into the
// result is several times faster than streaming through the decoder's own window.
std::optional<std::string> decompress(const AssetEntry& entry) {
  std::string out(entry.size, '\0');
  std::size_t size = out.size();
  if (BrotliDecoderDecompress(entry.brotli.size(), entry.brotli.data(), &size,
                              reinterpret_cast<std::uint8_t*>(out.data())) != BROTLI_DECODER_RESULT_SUCCESS ||
      size != entry.size) {
    return std::nullopt;
  }
  return out;
}

}  // namespace

std::optional<std::string> AssetSet::get(std::string_view key) const {
  const auto found = std::lower_bound(entries_.begin(), entries_.end(), key,
                                      [](const AssetEntry& entry, std::string_view k) { return entry.key < k; });
  if (found == entries_.end() || found->key != key) return std::nullopt;
  return decompress(*found);
}

}  // namespace quorvane
