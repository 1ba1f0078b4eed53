#pragma once
// Where the list reader's bytes come from: the list file in the product, memory in the fuzzer.

#include <algorithm>
#include <cstddef>
#include <span>
#include <string_view>

#include "common/result.h"

namespace quorvane {

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Fills up to buffer.size() bytes; 0 means the end of input. A failure is the system's text.
  virtual Result<std::size_t> read(std::span<char> buffer) = 0;
};

class MemoryByteSource final : public ByteSource {
 public:
  explicit MemoryByteSource(std::string_view bytes) : rest_(bytes) {}

  Result<std::size_t> read(std::span<char> buffer) override {
    const std::size_t count = std::min(buffer.size(), rest_.size());
    std::copy_n(rest_.data(), count, buffer.data());
    rest_.remove_prefix(count);
    return count;
  }

 private:
  std::string_view rest_;
};

}  // namespace quorvane
