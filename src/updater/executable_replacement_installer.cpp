/*
 * Installs an update by atomically swapping the running executable for the extracted file with the
 * same file name.
 */
#include "updater/executable_replacement_installer.h"

#include <string>

#include "platform/replace_file.h"

namespace quorvane::updater {

Result<InstallOutcome> ExecutableReplacementInstaller::install(const std::filesystem::path& extracted,
                                                               const UpdateManifest&) {
  std::error_code error;
  std::filesystem::path candidate = extracted / executable_.filename();
  // symlink_status does not follow links, so a symbolic link is not taken. A missing file sets
  // error and also yields nothing_installed, not a failure.
  if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(candidate, error))) {
    return InstallOutcome::nothing_installed;
  }
  if (auto replaced = platform::replace_file_atomically(executable_, candidate); !replaced) {
    return fail("Unable to replace the running executable: " + replaced.error());
  }
  return InstallOutcome::installed;
}

}  // namespace quorvane::updater
