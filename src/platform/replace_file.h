#pragma once
// Replaces a file (also the running executable) by another one's content in one atomic step.

#include <filesystem>
#include <variant>

#include "common/result.h"

namespace quorvane::platform {

// Writes `replacement`'s content beside `target` with `target`'s permission bits, then renames it over
// `target`, so a reader sees either the old file or the whole new one.
Result<std::monostate> replace_file_atomically(const std::filesystem::path& target,
                                               const std::filesystem::path& replacement);

}  // namespace quorvane::platform
