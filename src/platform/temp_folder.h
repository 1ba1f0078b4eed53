#pragma once
// The user's temporary folder and fresh, private folders inside a parent.

#include <filesystem>
#include <string_view>

#include "common/result.h"

namespace quorvane::platform {

std::filesystem::path temp_folder();

// Creates "<parent>/<prefix>" + six random letters and digits, readable by this user only.
Result<std::filesystem::path> make_unique_folder(const std::filesystem::path& parent,
                                                 std::string_view prefix);

}  // namespace quorvane::platform
