#pragma once
// The front end carried inside the executable: exact-match lookup, decompressed on every request.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "assets/embedded_assets.h"

namespace quorvane {

class AssetSet {
 public:
  // `sorted_entries` must be sorted by key and outlive the set (the generated table is static).
  explicit AssetSet(std::span<const AssetEntry> sorted_entries) : entries_(sorted_entries) {}

  // The entry's decompressed bytes; nothing when the key is absent or its bytes do not decompress.
  std::optional<std::string> get(std::string_view key) const;
  std::size_t size() const { return entries_.size(); }

 private:
  std::span<const AssetEntry> entries_;
};

}  // namespace quorvane
