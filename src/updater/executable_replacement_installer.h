#pragma once
// The install step of this Linux build: a package file named like the running executable replaces it.

#include <filesystem>

#include "platform/process_launch.h"
#include "updater/package_installer.h"

namespace quorvane::updater {

class ExecutableReplacementInstaller final : public PackageInstaller {
 public:
  ExecutableReplacementInstaller(std::filesystem::path executable, platform::ProcessLauncher& launcher)
      : executable_(std::move(executable)), launcher_(launcher) {}

  Result<InstallOutcome> install(const std::filesystem::path& extracted, const UpdateManifest& manifest) override;
  void restart() override { restart_executable(launcher_, executable_); }

 private:
  std::filesystem::path executable_;
  platform::ProcessLauncher& launcher_;
};

}  // namespace quorvane::updater
