#pragma once
// Where the running program's executable file is.

#include <filesystem>

#include "common/result.h"

namespace quorvane::platform {

Result<std::filesystem::path> running_executable();

}  // namespace quorvane::platform
