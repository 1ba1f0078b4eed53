/*
 * Resolves the user folders through GLib's XDG lookups, appending the identifier for data and
 * cache.
 */
#include "platform/user_folders.h"

#include <glib.h>

namespace quorvane::platform {

std::filesystem::path app_data_folder(std::string_view identifier) {
  return std::filesystem::path(g_get_user_data_dir()) / std::string(identifier);
}

std::filesystem::path app_cache_folder(std::string_view identifier) {
  return std::filesystem::path(g_get_user_cache_dir()) / std::string(identifier);
}

std::filesystem::path download_folder() {
  // With no configured download folder GLib yields null, and the home folder's "Downloads" is used
  // whether it exists or not.
  if (const char* configured = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD)) return configured;
  return std::filesystem::path(g_get_home_dir()) / "Downloads";
}

}  // namespace quorvane::platform
