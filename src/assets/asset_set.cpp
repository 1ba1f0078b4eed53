#include "assets/asset_set.h"

#include <algorithm>
#include <memory>

#include <brotli/decode.h>

namespace quorvane {
namespace {

std::optional<std::string> decompress(std::span<const unsigned char> packed) {
  std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> decoder(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
  if (!decoder) return std::nullopt;

  std::string out;
  std::size_t available_in = packed.size();
  const std::uint8_t* next_in = packed.data();
  for (;;) {
    const std::size_t used = out.size();
    out.resize(std::max<std::size_t>(used * 2, 64 * 1024));
    std::size_t available_out = out.size() - used;
    auto* next_out = reinterpret_cast<std::uint8_t*>(out.data() + used);
    const auto result = BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in,
                                                      &available_out, &next_out, nullptr);
    out.resize(out.size() - available_out);
    if (result == BROTLI_DECODER_RESULT_SUCCESS) {
      // Trailing bytes after the stream's end mean the entry is not one Brotli stream.
      if (available_in != 0) return std::nullopt;
      return out;
    }
    if (result != BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) return std::nullopt;  // error or truncated
  }
}

}  // namespace

std::optional<std::string> AssetSet::get(std::string_view key) const {
  const auto found = std::lower_bound(entries_.begin(), entries_.end(), key,
                                      [](const AssetEntry& entry, std::string_view k) { return entry.key < k; });
  if (found == entries_.end() || found->key != key) return std::nullopt;
  return decompress(found->brotli);
}

}  // namespace quorvane
