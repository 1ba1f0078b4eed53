#pragma once
// The calling window as the bridge sees it: the one place a reply can be delivered to.

#include <cstdint>
#include <memory>

#include <nlohmann/json.hpp>

namespace quorvane {

struct ReplyDelivery {
  std::uint64_t function_id = 0;  // the page's "_<id>" function chosen for this reply
  bool ok = false;
  nlohmann::json value;
};

class ReplyWindow {
 public:
  virtual ~ReplyWindow() = default;
  // May be called from any thread. A window that has gone drops the reply silently.
  virtual void deliver(ReplyDelivery reply) = 0;
};

using ReplyWindowHandle = std::shared_ptr<ReplyWindow>;

}  // namespace quorvane
