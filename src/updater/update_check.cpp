/*
 * Runs the start-up update flow. It fetches a manifest from the endpoints in turn, compares it
 * with the running version, and asks the user. It then downloads with progress events, checks the
 * minisign signature over the downloaded bytes, extracts the package, hands it to the installer
 * and offers a restart. A failing step is turned into an "ERROR" status through report_error and
 * ends the flow. Statuses otherwise follow the order PENDING, DOWNLOADED, DONE. start_update_check
 * posts the whole flow to an executor as one task.
 */
#include "updater/update_check.h"

#include <asio/post.hpp>

#include "platform/temp_folder.h"
#include "updater/build_settings.h"
#include "updater/https_get.h"
#include "updater/minisign_verify.h"
#include "updater/update_manifest.h"
#include "updater/zip_extract.h"

namespace quorvane::updater {
namespace {

void replace_all(std::string& text, std::string_view from, const std::string& to) {
  // The search resumes after the inserted text, so a replacement is never scanned again for
  // `from`.
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

// Nothing (status 204), the manifest, or the error that ends the check.
Result<std::optional<UpdateManifest>> fetch_manifest(const UpdateCheckSettings& settings) {
  std::string platform_key = settings.target + "-" + settings.arch;
  for (const std::string& endpoint : settings.endpoints) {
    auto response = https_get({.url = endpoint_url(endpoint, settings),
                               .headers = {"Accept: application/json"},
                               .ca_file = settings.ca_file,
                               .on_piece = {}});
    // A transport failure or a status outside 2xx other than 204 moves on to the next endpoint. A
    // 204 ends the check with no update. A 2xx body that fails to parse ends the whole check
    // without trying later endpoints.
    if (!response) continue;
    long status = response.value().status;
    if (status == 204) return std::optional<UpdateManifest>{};
    if (status < 200 || status > 299) continue;
    const auto& body = response.value().body;
    auto manifest = parse_update_manifest(
        std::string_view(reinterpret_cast<const char*>(body.data()), body.size()), platform_key);
    if (!manifest) return fail(manifest.error());
    return std::optional<UpdateManifest>{std::move(manifest).value()};
  }
  return fail("Could not fetch a valid release JSON from the remote");
}

Result<std::vector<std::uint8_t>> download_package(const UpdateCheckSettings& settings,
                                                   const UpdateManifest& manifest, UpdateEvents& events) {
  // The download follows up to 5 redirects. Each received piece raises a progress event with its
  // length and the announced total, if any.
  auto response = https_get(
      {.url = manifest.url,
       .headers = {"Accept: application/octet-stream", std::string("User-Agent: ") + download_user_agent},
       .max_redirects = 5,
       .ca_file = settings.ca_file,
       .on_piece = [&events](std::size_t length, std::optional<std::uint64_t> announced) {
         // Runs on this thread during the transfer, so the events sink sees progress before
         // DOWNLOADED.
         events.progress({length, announced});
       }});
  if (!response) return fail(response.error());
  if (response.value().status < 200 || response.value().status > 299) {
    return fail("Download request failed with status: " + status_text(response.value().status));
  }
  return std::move(response.value().body);
}

void report_error(UpdateEvents& events, std::string text) { events.status({"ERROR", std::move(text)}); }

}  // namespace

std::string install_question_title(const std::string& product_name) {
  return "A new version of " + product_name + " is available! ";
}

std::string install_question_text(const std::string& product_name, const std::string& offered_version,
                                  const std::string& current_version,
                                  const std::optional<std::string>& notes) {
  // Without notes, the text ends right after "Release Notes:\n".
  return product_name + " " + offered_version + " is now available -- you have " + current_version +
         ".\n\nWould you like to install it now?\n\nRelease Notes:\n" + notes.value_or("");
}

std::string endpoint_url(const std::string& endpoint, const UpdateCheckSettings& settings) {
  std::string url = endpoint;
  replace_all(url, "{{current_version}}", settings.current_version);
  replace_all(url, "{{target}}", settings.target);
  replace_all(url, "{{arch}}", settings.arch);
  return url;
}

UpdateCheckSettings startup_update_settings(std::string product_name, std::string current_version,
                                            std::vector<std::string> endpoints, std::string public_key) {
  return {.product_name = std::move(product_name),
          .current_version = std::move(current_version),
          .endpoints = std::move(endpoints),
          .public_key = std::move(public_key),
          .target = std::string(build_settings::target),
          .arch = std::string(build_settings::arch),
          .ca_file = std::nullopt,
          .temp_folder = platform::temp_folder()};
}

void run_update_check(const UpdateCheckSettings& settings, const UpdateCheckParts& parts) {
  auto fetched = fetch_manifest(settings);
  if (!fetched) return report_error(parts.events, fetched.error());
  // A 204 from an endpoint is the only path that reports UPTODATE.
  if (!fetched.value()) return parts.events.status({"UPTODATE", "No updates available"});
  const UpdateManifest& manifest = *fetched.value();

  auto running = parse_semantic_version(settings.current_version);
  if (!running) return report_error(parts.events, "Unable to compare version: " + running.error());
  // An equal or older manifest version ends the flow with no status event at all.
  if (compare(manifest.version, running.value()) != std::strong_ordering::greater) return;

  // Answering No ends the flow silently, before anything is downloaded.
  if (!parts.prompts.ask(install_question_title(settings.product_name),
                         install_question_text(settings.product_name, manifest.version.text(),
                                               settings.current_version, manifest.notes))) {
    return;
  }

  parts.events.status({"PENDING", std::nullopt});
  auto package = download_package(settings, manifest, parts.events);
  if (!package) return report_error(parts.events, package.error());
  parts.events.status({"DOWNLOADED", std::nullopt});

  // Nothing of the package is written out before its signature holds.
  if (auto verified = verify_minisign(package.value(), settings.public_key, manifest.signature); !verified) {
    return report_error(parts.events, verified.error());
  }
  // Extraction runs only on bytes whose signature held.
  auto extracted = extract_package(package.value(), settings.temp_folder);
  if (!extracted) return report_error(parts.events, extracted.error());

  auto installed = parts.installer.install(extracted.value(), manifest);
  if (!installed) return report_error(parts.events, installed.error());
  switch (installed.value()) {
    case InstallOutcome::installed:
      break;
    // Saying "The installation was successful" here would be false: nothing was installed.
    case InstallOutcome::nothing_installed:
      return report_error(parts.events, "Unable to install the new version: the package holds no installer");
    // Both outcomes end the flow without DONE and without the restart question.
    case InstallOutcome::handed_over:
    case InstallOutcome::stopped:
      return;
  }

  parts.events.status({"DONE", std::nullopt});
  // The installer restarts only on Yes; otherwise the flow returns after DONE.
  if (parts.prompts.ask(restart_question_title, restart_question_text)) parts.installer.restart();
}

// `settings` is moved into the task, which owns its copy; `parts` is captured by reference.
void start_update_check(const asio::any_io_executor& executor, UpdateCheckSettings settings,
                        const UpdateCheckParts& parts) {
  // The flow blocks (transfers, questions), so it holds one worker of the pool while it runs.
  asio::post(executor, [settings = std::move(settings), &parts] { run_update_check(settings, parts); });
}

}  // namespace quorvane::updater
