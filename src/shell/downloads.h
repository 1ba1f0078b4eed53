#pragma once
// Downloads the page makes (the CSV export) go to the user's download folder, never over another file.

#include <webkit2/webkit2.h>

namespace quorvane {

void save_downloads_in_download_folder(WebKitWebContext* context);

}  // namespace quorvane
