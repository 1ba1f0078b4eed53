#pragma once
// The install step of a Windows build: start the package's installer program or Windows Installer
// package through PowerShell (or the elevated scheduled task), then end this process.

#include <filesystem>
#include <string>

#include "platform/process_launch.h"
#include "updater/package_installer.h"
#include "updater/windows_install_commands.h"

namespace quorvane::updater {

class WindowsPackageInstaller final : public PackageInstaller {
 public:
  WindowsPackageInstaller(WindowsInstallContext context, platform::ProcessLauncher& launcher)
      : context_(std::move(context)), launcher_(launcher) {}

  Result<InstallOutcome> install(const std::filesystem::path& extracted, const UpdateManifest& manifest) override;
  void restart() override { restart_executable(launcher_, context_.executable_path); }

 private:
  InstallOutcome install_exe(const std::filesystem::path& installer);
  InstallOutcome install_msi(std::filesystem::path package, const std::filesystem::path& extracted,
                             bool with_elevated_task);
  InstallOutcome end_for_installer();

  WindowsInstallContext context_;
  platform::ProcessLauncher& launcher_;
};

}  // namespace quorvane::updater
