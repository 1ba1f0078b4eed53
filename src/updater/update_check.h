#pragma once
// The start-up update check: manifest, install question, download, signature check, install, restart.

#include <asio/any_io_executor.hpp>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "updater/install_mode.h"
#include "updater/package_installer.h"
#include "updater/update_events.h"
#include "updater/update_prompts.h"

namespace quorvane::updater {

struct UpdateCheckSettings {
  std::string product_name;     // "Quorvane"
  std::string current_version;  // "1.2.3"
  std::vector<std::string> endpoints;
  std::string public_key;  // base64 of a minisign public-key file
  std::string target;      // "{{target}}" and the first half of the platform key, e.g. "linux"
  std::string arch;        // "{{arch}}" and the second half, e.g. "x86_64"
  std::optional<std::filesystem::path> ca_file;  // tests only: trust this CA in addition to none
  std::filesystem::path temp_folder;             // where the package is extracted
};

struct UpdateCheckParts {
  UpdatePrompts& prompts;
  UpdateEvents& events;
  PackageInstaller& installer;
};

// The settings of the real program: this build's platform and the user's temporary folder besides
// the configured values.
UpdateCheckSettings startup_update_settings(std::string product_name, std::string current_version,
                                            std::vector<std::string> endpoints, std::string public_key);

// Runs the whole flow on the calling thread (never the window's). Every failure ends it silently,
// with an "ERROR" status to the page; it returns unless the install or the restart ends the process.
void run_update_check(const UpdateCheckSettings& settings, const UpdateCheckParts& parts);

// Runs the flow as a task on `executor` (the shell's run time). `parts` must outlive the task.
void start_update_check(const asio::any_io_executor& executor, UpdateCheckSettings settings,
                        const UpdateCheckParts& parts);

// The texts of the two questions.
std::string install_question_title(const std::string& product_name);
std::string install_question_text(const std::string& product_name, const std::string& offered_version,
                                  const std::string& current_version,
                                  const std::optional<std::string>& notes);
inline constexpr const char* restart_question_title = "Ready to Restart";
inline constexpr const char* restart_question_text =
    "The installation was successful, do you want to restart the application now?";

// The endpoint with "{{current_version}}", "{{target}}" and "{{arch}}" replaced.
std::string endpoint_url(const std::string& endpoint, const UpdateCheckSettings& settings);

// The agent text of the package download.
inline constexpr const char* download_user_agent = "quorvane-updater/1.0";

}  // namespace quorvane::updater
