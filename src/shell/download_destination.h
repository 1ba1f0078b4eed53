#pragma once
// Where a download made by the page is saved.

#include <filesystem>
#include <functional>
#include <string_view>

namespace quorvane {

// `folder` / the suggested file name, reduced to a plain file name (a name the page chose must not reach
// another folder), with " (1)", " (2)", ... before the extension while `exists` says the name is taken.
std::filesystem::path download_destination(const std::filesystem::path& folder, std::string_view suggested_name,
                                           const std::function<bool(const std::filesystem::path&)>& exists);

}  // namespace quorvane
