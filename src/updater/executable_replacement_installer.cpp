#include "updater/executable_replacement_installer.h"

#include <cstdio>
#include <string>

#include "platform/replace_file.h"

namespace quorvane::updater {

InstallOutcome ExecutableReplacementInstaller::install(const std::filesystem::path& extracted,
                                                       const UpdateManifest&) {
  std::error_code error;
  std::filesystem::path candidate = extracted / executable_.filename();
  if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(candidate, error))) {
    return InstallOutcome::nothing_installed;
  }
  if (auto replaced = platform::replace_file_atomically(executable_, candidate); !replaced) {
    std::fputs(("Unable to replace the running executable: " + replaced.error() + "\n").c_str(), stderr);
    return InstallOutcome::stopped;
  }
  return InstallOutcome::installed;
}

}  // namespace quorvane::updater
