/*
 * Picks a download's file path. The suggested name is cut to its last path component, and a " (n)"
 * suffix counts up until the exists check reports the name free. DownloadsInFlight adds its
 * claimed set to that check, so downloads in flight together get different paths.
 */
#include "shell/download_destination.h"

#include <string>

namespace quorvane {
namespace {

std::string plain_file_name(std::string_view suggested) {
  if (const auto slash = suggested.find_last_of("/\\"); slash != std::string_view::npos) {
    suggested.remove_prefix(slash + 1);
  }
  std::string name(suggested);
  std::erase(name, '\0');
  // A name ending in a slash or backslash, or made only of NUL bytes, also ends up empty here.
  if (name.empty() || name == "." || name == "..") return "download";
  return name;
}

}  // namespace

std::filesystem::path download_destination(const std::filesystem::path& folder, std::string_view suggested_name,
                                           const std::function<bool(const std::filesystem::path&)>& exists) {
  const std::string name = plain_file_name(suggested_name);
  const auto dot = name.rfind('.');
  // A leading dot is no extension: ".bashrc" becomes ".bashrc (1)", while "report.csv" becomes
  // "report (1).csv".
  const bool has_extension = dot != std::string::npos && dot != 0;
  const std::string stem = has_extension ? name.substr(0, dot) : name;
  const std::string extension = has_extension ? name.substr(dot) : "";

  std::filesystem::path candidate = folder / name;
  for (int copy = 1; exists(candidate); ++copy) {
    candidate = folder / (stem + " (" + std::to_string(copy) + ")" + extension);
  }
  return candidate;
}

std::filesystem::path DownloadsInFlight::claim(
    const std::filesystem::path& folder, std::string_view suggested_name,
    const std::function<bool(const std::filesystem::path&)>& exists) {
  auto destination = download_destination(folder, suggested_name, [&](const std::filesystem::path& path) {
    return claimed_.contains(path) || exists(path);
  });
  claimed_.insert(destination);
  return destination;
}

void DownloadsInFlight::release(const std::filesystem::path& destination) { claimed_.erase(destination); }

}  // namespace quorvane
