#include "shell/downloads.h"

#include <filesystem>
#include <memory>
#include <system_error>

#include "platform/user_folders.h"
#include "shell/download_destination.h"
#include "shell/gtk_compat.h"

namespace quorvane {
namespace {

using SharedInFlight = std::shared_ptr<DownloadsInFlight>;

constexpr const char* kInFlightKey = "quorvane-downloads-in-flight";
constexpr const char* kDestinationKey = "quorvane-download-destination";

template <typename T>
void delete_as(gpointer data) {
  delete static_cast<T*>(data);
}

void delete_in_flight(gpointer data, GClosure*) { delete_as<SharedInFlight>(data); }

gboolean on_decide_destination(WebKitDownload* download, gchar* suggested_name, gpointer in_flight) {
  const auto folder = platform::download_folder();
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);
  const auto destination = (*static_cast<SharedInFlight*>(in_flight))
                               ->claim(folder, suggested_name != nullptr ? suggested_name : "",
                                       [](const std::filesystem::path& path) {
                                         std::error_code error;
                                         return std::filesystem::symlink_status(path, error).type() !=
                                                std::filesystem::file_type::not_found;
                                       });
  g_object_set_data_full(G_OBJECT(download), kDestinationKey, new std::filesystem::path(destination),
                         delete_as<std::filesystem::path>);
  // Should another program take the name between the check and the write, the download fails instead of
  // overwriting.
  webkit_download_set_allow_overwrite(download, FALSE);
  compat::set_download_destination(download, destination.string());
  return TRUE;
}

// Emitted once a download has ended, whether it failed or not.
void on_download_finished(WebKitDownload* download, gpointer in_flight) {
  if (const auto* destination =
          static_cast<std::filesystem::path*>(g_object_get_data(G_OBJECT(download), kDestinationKey))) {
    (*static_cast<SharedInFlight*>(in_flight))->release(*destination);
  }
}

void on_download_started(WebKitWebContext* context, WebKitDownload* download, gpointer) {
  // The download holds its own share of the set, whichever of it and the context goes first; both of its
  // handlers use that share, which goes with the download.
  auto* in_flight =
      new SharedInFlight(*static_cast<SharedInFlight*>(g_object_get_data(G_OBJECT(context), kInFlightKey)));
  g_signal_connect_data(download, "decide-destination", G_CALLBACK(on_decide_destination), in_flight,
                        delete_in_flight, GConnectFlags{});
  g_signal_connect(download, "finished", G_CALLBACK(on_download_finished), in_flight);
}

}  // namespace

void save_downloads_in_download_folder(WebKitWebContext* context) {
  g_object_set_data_full(G_OBJECT(context), kInFlightKey,
                         new SharedInFlight(std::make_shared<DownloadsInFlight>()),
                         delete_as<SharedInFlight>);
  g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), nullptr);
}

}  // namespace quorvane
