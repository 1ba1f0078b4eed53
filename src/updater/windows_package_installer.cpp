#include "updater/windows_package_installer.h"

#include <cstdio>
#include <string_view>

#include "common/ascii.h"

namespace quorvane::updater {
namespace {

void write_error_line(const char* text) {
  std::fputs(text, stderr);
  std::fputs("\n", stderr);
}

InstallOutcome stop_with(const char* text) {
  write_error_line(text);
  return InstallOutcome::stopped;
}

// Windows file names ignore letter case, so "SETUP.EXE" is an installer program too.
bool has_extension(const std::filesystem::path& path, std::string_view extension) {
  return equal_ignoring_ascii_case(path.extension().string(), extension);
}

}  // namespace

Result<InstallOutcome> WindowsPackageInstaller::install(const std::filesystem::path& extracted,
                                                        const UpdateManifest& manifest) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(extracted, error)) {
    if (has_extension(entry.path(), ".exe")) return install_exe(entry.path());
    if (has_extension(entry.path(), ".msi"))
      return install_msi(entry.path(), extracted, manifest.with_elevated_task);
  }
  return InstallOutcome::nothing_installed;
}

InstallOutcome WindowsPackageInstaller::install_exe(const std::filesystem::path& installer) {
  if (!launcher_.start(exe_installer_command(context_, installer.string())))
    return stop_with("installer failed to start");
  return end_for_installer();
}

InstallOutcome WindowsPackageInstaller::install_msi(std::filesystem::path package,
                                                    const std::filesystem::path& extracted,
                                                    bool with_elevated_task) {
  // Whatever keeps the task from installing, the normal install below still runs.
  if (with_elevated_task) {
    std::string task = elevated_task_name(context_.executable_path);
    if (launcher_.run(elevated_task_query(task)) == 0) {
      std::filesystem::path moved = elevated_task_package_path(extracted, context_.executable_path);
      std::error_code error;
      std::filesystem::rename(package, moved, error);
      if (error) {
        // The task would find no package of this update, so it is not started.
        write_error_line("Unable to move update MSI");
      } else {
        // From here on the package is only at its new place, also for the normal install below.
        package = moved;
        std::optional<int> ran = launcher_.run(elevated_task_run(task));
        if (ran == 0) return end_for_installer();
        if (!ran) write_error_line("failed to start updater task");
      }
    }
  }
  if (!launcher_.start(msi_powershell_command(context_, package.string()))) {
    launcher_.start(msi_direct_command(context_, package.string()));
  }
  return end_for_installer();
}

InstallOutcome WindowsPackageInstaller::end_for_installer() {
  launcher_.end_process(0);
  return InstallOutcome::handed_over;
}

}  // namespace quorvane::updater
