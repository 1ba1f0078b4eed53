#pragma once
// The flow's events as DOM events on the page's window object; the page may listen, and may ask for a
// new check by dispatching `check_event_name` itself.

#include <functional>
#include <string>

#include "updater/update_events.h"

namespace quorvane::updater {

inline constexpr const char* status_event_name = "quorvane://update-status";
inline constexpr const char* progress_event_name = "quorvane://update-download-progress";
inline constexpr const char* check_event_name = "quorvane://update";

// window.dispatchEvent(new CustomEvent(<name>, {detail: {...}}))
std::string status_event_script(const UpdateStatus& status);
std::string progress_event_script(const DownloadProgress& progress);

class PageUpdateEvents final : public UpdateEvents {
 public:
  // `evaluate` runs a script in the page; it is called on the flow's thread.
  explicit PageUpdateEvents(std::function<void(std::string)> evaluate) : evaluate_(std::move(evaluate)) {}
  void status(const UpdateStatus& status) override { evaluate_(status_event_script(status)); }
  void progress(const DownloadProgress& progress) override { evaluate_(progress_event_script(progress)); }

 private:
  std::function<void(std::string)> evaluate_;
};

}  // namespace quorvane::updater
