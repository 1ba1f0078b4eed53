#pragma once
// The user's folders that the shell writes into.

#include <filesystem>
#include <string_view>

namespace quorvane::platform {

// The web view's profile (local storage among it): a folder named after the bundle identifier inside the
// user's data folder ($XDG_DATA_HOME, default ~/.local/share).
std::filesystem::path app_data_folder(std::string_view identifier);
// Its cache: the same name inside the user's cache folder ($XDG_CACHE_HOME, default ~/.cache).
std::filesystem::path app_cache_folder(std::string_view identifier);
// Where downloads made by the page go (XDG_DOWNLOAD_DIR, default ~/Downloads).
std::filesystem::path download_folder();

}  // namespace quorvane::platform
