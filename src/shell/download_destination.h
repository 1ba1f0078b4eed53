#pragma once
// Where a download made by the page is saved.

#include <filesystem>
#include <functional>
#include <set>
#include <string_view>

namespace quorvane {

// `folder` / the suggested file name, reduced to a plain file name (a name the page chose must not reach
// another folder), with " (1)", " (2)", ... before the extension while `exists` says the name is taken.
std::filesystem::path download_destination(const std::filesystem::path& folder, std::string_view suggested_name,
                                           const std::function<bool(const std::filesystem::path&)>& exists);

// The destinations handed to downloads that are still under way. The web view creates a download's file
// only once its data arrives, so until then the folder does not show the name as taken.
class DownloadsInFlight {
 public:
  // download_destination with the names still in flight taken too; the name stays taken until release().
  std::filesystem::path claim(const std::filesystem::path& folder, std::string_view suggested_name,
                              const std::function<bool(const std::filesystem::path&)>& exists);
  void release(const std::filesystem::path& destination);

 private:
  std::set<std::filesystem::path> claimed_;
};

}  // namespace quorvane
