#pragma once

namespace quorvane::updater {

// How much of a Windows installer's interface is shown, by the numbers the configuration uses.
enum class WindowsInstallMode { basic = 0, quiet = 1, passive = 2 };

}  // namespace quorvane::updater
