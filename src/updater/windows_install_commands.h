#pragma once
// The command lines that install an update on Windows. Pure functions, so they can be checked anywhere.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/process_launch.h"
#include "updater/install_mode.h"

namespace quorvane::updater {

struct WindowsInstallContext {
  std::optional<std::string> system_root;  // the SYSTEMROOT variable, when set
  std::string executable_path;             // the running program, e.g. "C:\\Apps\\Quorvane\\quorvane.exe"
  WindowsInstallMode mode = WindowsInstallMode::passive;
  std::vector<std::string> installer_arguments;  // extra arguments after the mode's own
};

// PowerShell starting an installer program ("/P", "/R" for passive) and returning at once.
platform::CommandLine exe_installer_command(const WindowsInstallContext& context,
                                            const std::string& installer_path);

// PowerShell running msiexec on the package, waiting for it, then starting the program again.
platform::CommandLine msi_powershell_command(const WindowsInstallContext& context,
                                             const std::string& package_path);

// msiexec run directly, for when PowerShell cannot be started (the program is then not started again).
platform::CommandLine msi_direct_command(const WindowsInstallContext& context,
                                         const std::string& package_path);

// The scheduled task that installs without an elevation prompt: "Update <name> - Skip UAC".
std::string elevated_task_name(const std::string& executable_path);
platform::CommandLine elevated_task_query(const std::string& task_name);
platform::CommandLine elevated_task_run(const std::string& task_name);

// Where the package goes for that task: beside the extraction folder, named after the executable.
std::filesystem::path elevated_task_package_path(const std::filesystem::path& extracted,
                                                 const std::string& executable_path);

}  // namespace quorvane::updater
