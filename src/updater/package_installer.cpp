/*
 * Restarts by starting the executable anew and ends this process with code 0 only after that start
 * has succeeded.
 */
#include "updater/package_installer.h"

#include <cstdio>

#include "platform/process_launch.h"

namespace quorvane::updater {

void restart_executable(platform::ProcessLauncher& launcher, const std::filesystem::path& executable) {
  if (!launcher.start({executable.string(), {}})) {
    std::fputs("application failed to start\n", stderr);
    return;
  }
  launcher.end_process(0);
}

}  // namespace quorvane::updater
