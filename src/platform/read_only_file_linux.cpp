/*
 * Owns one read-only, close-on-exec descriptor: open and read retry calls cut short by a signal,
 * and a move hands the descriptor over, leaving -1 behind, so only one owner closes it.
 */
#include "platform/read_only_file.h"

#include <cerrno>
#include <string>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

#include "platform/os_error.h"

namespace quorvane::platform {

Result<ReadOnlyFile> ReadOnlyFile::open(std::string_view path) {
  // The system takes NUL-terminated names, so an inner NUL would silently shorten the path.
  if (path.find('\0') != std::string_view::npos) return fail("file name contained an unexpected NUL byte");
  const std::string name(path);
  int descriptor = -1;
  do {
    // EINTR means a signal interrupted the call before the file opened, so it is tried again.
    descriptor = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  } while (descriptor < 0 && errno == EINTR);
  if (descriptor < 0) return fail(os_error_text(errno));
  return ReadOnlyFile(descriptor);
}

ReadOnlyFile::ReadOnlyFile(ReadOnlyFile&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)) {}

ReadOnlyFile& ReadOnlyFile::operator=(ReadOnlyFile&& other) noexcept {
  // Without this check a self-move would close the descriptor it keeps.
  if (this != &other) {
    if (descriptor_ >= 0) ::close(descriptor_);
    descriptor_ = std::exchange(other.descriptor_, -1);
  }
  return *this;
}

ReadOnlyFile::~ReadOnlyFile() {
  if (descriptor_ >= 0) ::close(descriptor_);
}

Result<std::size_t> ReadOnlyFile::read(std::span<char> buffer) {
  for (;;) {
    // A short count is no error: callers read again until 0.
    const ssize_t count = ::read(descriptor_, buffer.data(), buffer.size());
    if (count >= 0) return static_cast<std::size_t>(count);
    if (errno != EINTR) return fail(os_error_text(errno));
  }
}

}  // namespace quorvane::platform
