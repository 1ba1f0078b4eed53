/*
 * Streams the replacement into a hidden file beside the target, gives it the target's permission
 * bits, flushes it to disk and renames it over the target; on any failure the hidden file is
 * unlinked and the first system error is reported.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/os_error.h"
#include "platform/replace_file.h"

namespace quorvane::platform {
namespace {

// Closes the descriptor it owns when it goes; release gives it up so the caller closes it and can
// check the result.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

Failure os_failure() { return fail(os_error_text(errno)); }

// Copies until read returns 0, retrying interrupted calls and writing each chunk in as many writes
// as it takes; false on the first other error, with errno still set.
bool copy_all(int from, int to) {
  std::vector<char> buffer(64 * 1024);
  while (true) {
    ssize_t got = ::read(from, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) return true;
    for (ssize_t written = 0; written < got;) {
      ssize_t n = ::write(to, buffer.data() + written, static_cast<std::size_t>(got - written));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return false;
      written += n;
    }
  }
}

}  // namespace

Result<std::monostate> replace_file_atomically(const std::filesystem::path& target,
                                               const std::filesystem::path& replacement) {
  struct stat target_status {};
  // The target must exist: its mode is copied onto the new file.
  if (::stat(target.c_str(), &target_status) != 0) return os_failure();
  FileDescriptor source(::open(replacement.c_str(), O_RDONLY | O_CLOEXEC));
  if (source.get() < 0) return os_failure();

  // In the target's directory so rename stays on one file system, e.g. /opt/q/bin gives
  // /opt/q/.bin.XXXXXX, whose six X mkostemp fills.
  std::string staging = (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
  FileDescriptor staged(::mkostemp(staging.data(), O_CLOEXEC));
  if (staged.get() < 0) return os_failure();
  bool ok = copy_all(source.get(), staged.get()) &&
            ::fchmod(staged.get(), target_status.st_mode & 07777) == 0 && ::fsync(staged.get()) == 0;
  int saved = errno;
  // A close error counts only when nothing failed before, so the earliest error is reported.
  if (::close(staged.release()) != 0 && ok) {
    ok = false;
    saved = errno;
  }
  if (ok && ::rename(staging.c_str(), target.c_str()) != 0) {
    ok = false;
    saved = errno;
  }
  if (!ok) {
    ::unlink(staging.c_str());
    return fail(os_error_text(saved));
  }
  return std::monostate{};
}

}  // namespace quorvane::platform
