#pragma once
// The update check of the window: its dialogs, its events to the page, and one flow per request.

#include <gtk/gtk.h>

#include <asio/any_io_executor.hpp>
#include <functional>
#include <memory>
#include <string>

#include "updater/gtk_update_prompts.h"
#include "updater/page_update_events.h"
#include "updater/update_check.h"

namespace quorvane::updater {

class WindowUpdater {
 public:
  // `window` must outlive this object, and this object every flow it started: the process ends with
  // the window, so the window's owner keeps it to the end.
  WindowUpdater(GtkWindow* window, std::function<void(std::string)> evaluate_in_page,
                UpdateCheckSettings settings, std::unique_ptr<PackageInstaller> installer,
                asio::any_io_executor executor);
  WindowUpdater(const WindowUpdater&) = delete;
  WindowUpdater& operator=(const WindowUpdater&) = delete;

  // Starts one check as a task on the executor; called at start-up and for each check event of the page.
  void check();

 private:
  GtkUpdatePrompts prompts_;
  PageUpdateEvents events_;
  std::unique_ptr<PackageInstaller> installer_;
  UpdateCheckSettings settings_;
  asio::any_io_executor executor_;
  UpdateCheckParts parts_;
};

}  // namespace quorvane::updater
