#pragma once
// A file opened for reading only; closed when its owner goes. Failures are the system's texts.

#include <cstddef>
#include <span>
#include <string_view>

#include "common/result.h"

namespace quorvane::platform {

class ReadOnlyFile {
 public:
  // The path goes to the system unchanged; a relative one is taken against the working directory now.
  static Result<ReadOnlyFile> open(std::string_view path);

  ReadOnlyFile(ReadOnlyFile&& other) noexcept;
  ReadOnlyFile& operator=(ReadOnlyFile&& other) noexcept;
  ReadOnlyFile(const ReadOnlyFile&) = delete;
  ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;
  ~ReadOnlyFile();

  // One read of up to buffer.size() bytes; 0 at the end of the file.
  Result<std::size_t> read(std::span<char> buffer);

 private:
  explicit ReadOnlyFile(int descriptor) : descriptor_(descriptor) {}
  int descriptor_ = -1;
};

}  // namespace quorvane::platform
