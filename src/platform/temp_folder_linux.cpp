#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/os_error.h"
#include "platform/temp_folder.h"

namespace quorvane::platform {

std::filesystem::path temp_folder() {
  std::error_code error;
  std::filesystem::path path = std::filesystem::temp_directory_path(error);
  return error ? std::filesystem::path("/tmp") : path;
}

Result<std::filesystem::path> make_unique_folder(const std::filesystem::path& parent,
                                                 std::string_view prefix) {
  // mkdtemp fills the six X with letters and digits and creates the folder atomically (mode 0700).
  std::string pattern = (parent / (std::string(prefix) + "XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr) return fail(os_error_text(errno));
  return std::filesystem::path(pattern);
}

}  // namespace quorvane::platform
