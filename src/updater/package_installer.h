#pragma once
// The install step of an update: what each system does with a verified, extracted package.

#include <filesystem>

#include "common/result.h"
#include "updater/update_manifest.h"

namespace quorvane::updater {

enum class InstallOutcome {
  installed,          // the new version is in place; ask whether to restart
  nothing_installed,  // the package held nothing this system can install
  handed_over,        // an installer runs and this process has been told to end
  stopped,            // the install failed; the cause went to the standard error stream
};

class PackageInstaller {
 public:
  virtual ~PackageInstaller() = default;
  // A failure carries the text that ends the flow with an "ERROR" status.
  virtual Result<InstallOutcome> install(const std::filesystem::path& extracted,
                                         const UpdateManifest& manifest) = 0;
  // Starts the program anew and ends this process with exit code 0. Returns only when the start failed
  // (after writing "application failed to start" to the standard error stream).
  virtual void restart() = 0;
};

}  // namespace quorvane::updater

namespace quorvane::platform {
class ProcessLauncher;
}

namespace quorvane::updater {

// The restart both systems share: start `executable` without arguments, then end with exit code 0.
void restart_executable(platform::ProcessLauncher& launcher, const std::filesystem::path& executable);

}  // namespace quorvane::updater
