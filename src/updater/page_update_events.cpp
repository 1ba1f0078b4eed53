/*
 * Builds the JavaScript that raises the flow's status and progress events on the page's window as
 * CustomEvents. Both the event name and the detail object are JSON-encoded, so they enter the
 * script as literals.
 */
#include "updater/page_update_events.h"

#include <nlohmann/json.hpp>

namespace quorvane::updater {
namespace {

std::string event_script(const char* name, const nlohmann::json& detail) {
  auto text = [](const nlohmann::json& value) {
    // Compact output with non-ASCII left as is; invalid UTF-8 is replaced by U+FFFD instead of
    // throwing, so a malformed error text still yields a script.
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  };
  return "window.dispatchEvent(new CustomEvent(" + text(name) + ", {detail: " + text(detail) + "}));";
}

}  // namespace

std::string status_event_script(const UpdateStatus& status) {
  nlohmann::json detail = {{"status", status.status}};
  if (status.error) detail["error"] = *status.error;
  return event_script(status_event_name, detail);
}

std::string progress_event_script(const DownloadProgress& progress) {
  // contentLength is always present in the detail, null when the total size was not announced.
  nlohmann::json detail = {{"chunkLength", progress.chunk_length}, {"contentLength", nullptr}};
  if (progress.content_length) detail["contentLength"] = *progress.content_length;
  return event_script(progress_event_name, detail);
}

}  // namespace quorvane::updater
