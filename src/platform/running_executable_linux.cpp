/*
 * Reads the /proc/self/exe link, which names the running program's file; failure carries the
 * system's text.
 */
#include "platform/os_error.h"
#include "platform/running_executable.h"

namespace quorvane::platform {

Result<std::filesystem::path> running_executable() {
  std::error_code error;
  std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return fail(os_error_text(error.value()));
  return path;
}

}  // namespace quorvane::platform
