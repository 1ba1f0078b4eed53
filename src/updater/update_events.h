#pragma once
// What the update flow tells the page while it runs (the page may ignore all of it).

#include <cstdint>
#include <optional>
#include <string>

namespace quorvane::updater {

// "PENDING", "DOWNLOADED", "DONE", "UPTODATE" or "ERROR".
struct UpdateStatus {
  std::string status;
  std::optional<std::string> error;

  bool operator==(const UpdateStatus&) const = default;
};

struct DownloadProgress {
  std::size_t chunk_length = 0;
  std::optional<std::uint64_t> content_length;

  bool operator==(const DownloadProgress&) const = default;
};

class UpdateEvents {
 public:
  virtual ~UpdateEvents() = default;
  // Called on the flow's thread.
  virtual void status(const UpdateStatus& status) = 0;
  virtual void progress(const DownloadProgress& progress) = 0;
};

}  // namespace quorvane::updater
