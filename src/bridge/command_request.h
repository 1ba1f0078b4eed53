#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "bridge/reply_window.h"

namespace quorvane {

// One call from the page, owned by whoever answers it. Move-only, so it is answered at most once.
struct CommandRequest {
  ReplyWindowHandle window;
  std::string command;
  nlohmann::json arguments = nlohmann::json::object();  // every posted member but cmd/callback/error
  std::uint64_t success_id = 0;
  std::uint64_t failure_id = 0;

  CommandRequest() = default;
  CommandRequest(CommandRequest&&) = default;
  CommandRequest& operator=(CommandRequest&&) = default;
  CommandRequest(const CommandRequest&) = delete;
  CommandRequest& operator=(const CommandRequest&) = delete;
};

}  // namespace quorvane
