#pragma once
// Unpacks an update package (a ZIP archive held in memory) into a new folder of its own.

#include <cstdint>
#include <filesystem>
#include <span>

#include "common/result.h"

namespace quorvane::updater {

// Creates "<parent>/.tmp" + six random letters and digits and extracts every entry into it. An entry
// whose name is absolute or climbs out with ".." refuses the whole archive before anything is written.
// Errors start with "Unable to extract the new version: "; a failure part-way removes the folder again.
Result<std::filesystem::path> extract_package(std::span<const std::uint8_t> archive,
                                              const std::filesystem::path& parent);

}  // namespace quorvane::updater
