#include "shell/downloads.h"

#include <filesystem>
#include <system_error>

#include "platform/user_folders.h"
#include "shell/download_destination.h"
#include "shell/gtk_compat.h"

namespace quorvane {
namespace {

gboolean on_decide_destination(WebKitDownload* download, gchar* suggested_name, gpointer) {
  const auto folder = platform::download_folder();
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);
  const auto destination = download_destination(folder, suggested_name != nullptr ? suggested_name : "",
                                                [](const std::filesystem::path& path) {
                                                  std::error_code error;
                                                  return std::filesystem::symlink_status(path, error).type() !=
                                                         std::filesystem::file_type::not_found;
                                                });
  // Should the name be taken between the check and the write, the download fails instead of overwriting.
  webkit_download_set_allow_overwrite(download, FALSE);
  compat::set_download_destination(download, destination.string());
  return TRUE;
}

void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer) {
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), nullptr);
}

}  // namespace

void save_downloads_in_download_folder(WebKitWebContext* context) {
  g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), nullptr);
}

}  // namespace quorvane
