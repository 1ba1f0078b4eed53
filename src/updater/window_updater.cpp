/*
 * Assembles one window's dialogs, page event sink and owned installer into a single
 * UpdateCheckParts, which every check started from this object shares by reference.
 */
#include "updater/window_updater.h"

namespace quorvane::updater {

WindowUpdater::WindowUpdater(GtkWindow* window, std::function<void(std::string)> evaluate_in_page,
                             UpdateCheckSettings settings, std::unique_ptr<PackageInstaller> installer,
                             asio::any_io_executor executor)
    : prompts_(window),
      events_(std::move(evaluate_in_page)),
      installer_(std::move(installer)),
      settings_(std::move(settings)),
      executor_(std::move(executor)),
      parts_{prompts_, events_, *installer_} {}

// Each call copies settings_ into the new task, while all tasks share parts_ and so this object's
// prompts, events and installer.
void WindowUpdater::check() { start_update_check(executor_, settings_, parts_); }

}  // namespace quorvane::updater
