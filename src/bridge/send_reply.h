#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "bridge/command_reply.h"
#include "bridge/command_request.h"

namespace quorvane {

// Delivers the reply to the window that asked, under the success or the failure id. Any thread.
void send_reply(const ReplyWindowHandle& window, std::uint64_t success_id, std::uint64_t failure_id,
                CommandReply reply);

// Consumes the request's window and ids, so it can be answered only once.
void send_reply(CommandRequest&& request, CommandReply reply);

// The script a web view evaluates to settle the page's pending call "_<id>" with `value`
// (or to warn on the console when the page was reloaded meanwhile).
std::string reply_script(std::uint64_t function_id, const nlohmann::json& value);

}  // namespace quorvane
