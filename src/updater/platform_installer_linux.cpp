#include "platform/running_executable.h"
#include "updater/executable_replacement_installer.h"
#include "updater/platform_installer.h"

namespace quorvane::updater {

Result<std::unique_ptr<PackageInstaller>> platform_package_installer(WindowsInstallMode,
                                                                     std::vector<std::string>) {
  // Taken now: once the file has been replaced, /proc/self/exe no longer names it.
  auto executable = platform::running_executable();
  if (!executable) return fail(executable.error());
  return std::unique_ptr<PackageInstaller>(std::make_unique<ExecutableReplacementInstaller>(
      executable.value(), platform::system_process_launcher()));
}

}  // namespace quorvane::updater
