#pragma once
// Routing of one text posted by the page, before anything reaches the command dispatcher.

#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "bridge/command_request.h"

namespace quorvane {

// Posted member that names one of the shell's built-in modules, e.g. {"__module":"Dialog","message":{...}}.
inline constexpr std::string_view kModuleKey = "__module";

// A request for a built-in module: `call.arguments` holds the other members, `message` among them.
struct ModuleRequest {
  std::string module;
  CommandRequest call;
};

struct PostedTextHandlers {
  std::function<void(CommandRequest)> dispatch;  // command_dispatcher in the product
  std::function<void(ModuleRequest)> module;     // the shell's built-in modules
  // A text that is not a request: the shell writes console.error(<this text as a JSON string literal>).
  std::function<void(std::string)> console_error;
};

// Runs on the event-loop thread. "__initialized" is consumed, "plugin:" names are refused with a reply,
// module requests go to `module`, everything else to `dispatch`.
void route_posted_text(std::string_view text, const ReplyWindowHandle& window,
                       const PostedTextHandlers& handlers);

}  // namespace quorvane
