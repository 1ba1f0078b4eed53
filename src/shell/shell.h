#pragma once
// The desktop shell: the GTK event loop, the web context serving the embedded page, and the one window.

#include <memory>

#include "common/result.h"
#include "config/app_config.h"
#include "shell/gobject_owner.h"
#include "shell/link_pattern.h"
#include "shell/main_window.h"

namespace quorvane {

class Shell {
 public:
  // Builds the application on the calling thread, which must then call run(). `config` must outlive it.
  static Result<std::unique_ptr<Shell>> build(const AppConfig& config, LinkPattern links, CommandHandler dispatch);

  ~Shell();
  Shell(const Shell&) = delete;
  Shell& operator=(const Shell&) = delete;
  Shell(Shell&&) = delete;
  Shell& operator=(Shell&&) = delete;

  // Runs the event loop until the window has been closed.
  void run();

 private:
  Shell(const AppConfig& config, LinkPattern links) : config_(config), links_(std::move(links)) {}

  const AppConfig& config_;
  LinkPattern links_;
  GObjectPtr<WebKitWebContext> context_;
  std::unique_ptr<MainWindow> window_;
};

}  // namespace quorvane
