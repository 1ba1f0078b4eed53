#pragma once
// One file of the front end's build output as the build embeds it.

#include <cstddef>
#include <span>
#include <string_view>

namespace quorvane {

struct AssetEntry {
  std::string_view key;                  // "/" + the file's path below the build output folder
  std::span<const unsigned char> brotli;  // one raw Brotli stream (RFC 7932)
  std::size_t size = 0;                   // bytes after decompression
};

// The table a build step generates (tools/embed_assets), sorted by key.
std::span<const AssetEntry> embedded_asset_entries();

}  // namespace quorvane
