// Any posted text: no crash, no leak; a text is either refused on the console, consumed, handed to a
// module, or answered exactly once under one of its two ids; every reply script is UTF-8 and settles
// the page's function for that id. The commands that would reach the network or the disk only have
// their arguments taken, as the commands take them; their reply is what they took.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/command_arguments.h"
#include "bridge/command_dispatcher.h"
#include "bridge/posted_text.h"
#include "bridge/send_reply.h"
#include "common/utf8.h"

namespace {

using namespace quorvane;

class KeepingWindow final : public ReplyWindow {
 public:
  void deliver(ReplyDelivery reply) override { replies.push_back(std::move(reply)); }
  std::vector<ReplyDelivery> replies;
};

CommandReply reply_of(Result<std::string> argument) {
  return argument ? CommandReply::success(std::move(argument).value()) : CommandReply::failure(argument.error());
}

// Answers the request once and hands back its arguments, which are never copied: a copy of a deeply
// nested value recurses as deep as the value.
nlohmann::json answer(CommandRequest request) {
  CommandReply reply;
  if (request.command == "get_records") {
    Result<CmdParams> params = extract_cmd_params(request, "get_records", "params");
    reply = params ? CommandReply::success(params.value().path) : CommandReply::failure(params.error());
  } else if (request.command == "pings") {
    reply = reply_of(extract_string_argument(request, "pings", "address"));
  } else if (request.command == "check_dns_pollution") {
    reply = reply_of(extract_string_argument(request, "check_dns_pollution", "domain"));
  } else {
    nlohmann::json arguments = std::move(request.arguments);
    dispatch_command(std::move(request), CommandEnvironment{});  // refuses the name, touches nothing
    return arguments;
  }
  nlohmann::json arguments = std::move(request.arguments);
  send_reply(std::move(request), std::move(reply));
  return arguments;
}

void check_delivery(const ReplyDelivery& reply, std::uint64_t success_id, std::uint64_t failure_id) {
  if (reply.function_id != (reply.ok ? success_id : failure_id)) std::abort();
  if (!reply.ok && (!reply.value.is_string() || reply.value.get_ref<const std::string&>().empty())) std::abort();
  const std::string script = reply_script(reply.function_id, reply.value);
  if (!is_valid_utf8(script)) std::abort();
  if (script.find("window[\"_" + std::to_string(reply.function_id) + "\"]") == std::string::npos) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto window = std::make_shared<KeepingWindow>();
  auto echo_window = std::make_shared<KeepingWindow>();
  std::size_t dispatched = 0;
  std::size_t modules = 0;
  std::size_t console_errors = 0;
  std::uint64_t success_id = 0;
  std::uint64_t failure_id = 0;
  const PostedTextHandlers handlers{
      [&](CommandRequest request) {
        ++dispatched;
        success_id = request.success_id;
        failure_id = request.failure_id;
        if (request.window != window) std::abort();
        // Whatever a command replies, the writer must cope: the arguments themselves as a reply.
        send_reply(echo_window, success_id, failure_id, CommandReply::success(answer(std::move(request))));
      },
      [&](ModuleRequest request) {
        ++modules;
        if (request.call.window != window) std::abort();
      },
      [&](std::string error) {
        ++console_errors;
        if (error.empty()) std::abort();
      },
  };
  route_posted_text(text, window, handlers);

  if (dispatched + modules + console_errors > 1) std::abort();
  if (modules + console_errors == 1 && !window->replies.empty()) std::abort();
  if (window->replies.size() > 1) std::abort();
  if (dispatched == 1) {
    if (window->replies.size() != 1 || echo_window->replies.size() != 1) std::abort();
    check_delivery(window->replies[0], success_id, failure_id);
    check_delivery(echo_window->replies[0], success_id, failure_id);
  } else if (window->replies.size() == 1) {
    // Refused before the dispatcher ("plugin:" names): a failure under the failure id.
    if (window->replies[0].ok) std::abort();
    const std::string script = reply_script(window->replies[0].function_id, window->replies[0].value);
    if (!is_valid_utf8(script)) std::abort();
  }
  return 0;
}
