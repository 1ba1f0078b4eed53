#pragma once
// The install step of the system this program was built for.

#include <memory>
#include <string>
#include <vector>

#include "common/result.h"
#include "updater/install_mode.h"
#include "updater/package_installer.h"

namespace quorvane::updater {

// `mode` and `installer_arguments` shape a Windows installer's command line; other systems ignore them.
Result<std::unique_ptr<PackageInstaller>> platform_package_installer(
    WindowsInstallMode mode, std::vector<std::string> installer_arguments);

}  // namespace quorvane::updater
