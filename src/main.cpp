// Start-up: the compiled-in configuration, the command dispatcher, the window and its event loop.

#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "bridge/command_dispatcher.h"
#include "config/app_config.h"
#include "shell/shell.h"

namespace {

constexpr int kStartupFailure = 101;

}  // namespace

int main() {
  const quorvane::AppConfig config = quorvane::make_app_config();

  auto links = quorvane::LinkPattern::compile(config.link_pattern);
  if (!links) {
    std::cerr << "unexpected error value in the compiled-in configuration: " << links.error() << '\n';
    return kStartupFailure;
  }

  auto shell = quorvane::Shell::build(config, std::move(links).value(), quorvane::command_dispatcher);
  if (!shell) {
    std::cerr << "error while running the WebKitGTK shell application: " << shell.error() << '\n';
    return kStartupFailure;
  }
  shell.value()->run();

  // The window has been closed: end at once. Tasks still under way are abandoned; nothing waits for them.
  std::fflush(nullptr);
  std::_Exit(0);
}
