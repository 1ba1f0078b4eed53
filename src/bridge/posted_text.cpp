/*
 * Turns one text posted by the page into a request and routes it. parse_posted_text takes cmd,
 * callback, error and the optional module name out of the parsed object, and the members left over
 * become the arguments. route_posted_text then drops the load notice, hands module requests to
 * their handler, refuses plug-in commands with a reply and dispatches the rest. A text that fails
 * to parse has no ids to answer, so it only reaches the console.
 */
#include "bridge/posted_text.h"

#include <optional>
#include <utility>

#include "bridge/send_reply.h"
#include "common/result.h"

namespace quorvane {
namespace {

constexpr std::string_view kPageLoadNotice = "__initialized";
constexpr std::string_view kPluginPrefix = "plugin:";

struct PostedRequest {
  std::string command;
  std::uint64_t success_id = 0;
  std::uint64_t failure_id = 0;
  std::optional<std::string> module;
  nlohmann::json arguments = nlohmann::json::object();
};

Result<std::string> take_string(nlohmann::json& object, std::string_view key) {
  auto member = object.find(key);
  if (member == object.end()) return fail("missing field `" + std::string(key) + "`");
  if (!member->is_string()) return fail("field `" + std::string(key) + "` must be a string");
  // The string is moved out and the member erased, so it does not reappear among the command's
  // arguments.
  std::string text = std::move(member->get_ref<std::string&>());
  object.erase(member);
  return text;
}

Result<std::uint64_t> take_id(nlohmann::json& object, std::string_view key) {
  auto member = object.find(key);
  if (member == object.end()) return fail("missing field `" + std::string(key) + "`");
  // The parser keeps non-negative integers that fit 64 bits as unsigned; everything else is refused.
  if (!member->is_number_unsigned()) {
    // So -1, 1.5 and "7" are all refused as ids.
    return fail("field `" + std::string(key) + "` must be an unsigned integer");
  }
  std::uint64_t id = member->get<std::uint64_t>();
  object.erase(member);
  return id;
}

Result<PostedRequest> parse_posted_text(std::string_view text) {
  nlohmann::json object;
  try {
    object = nlohmann::json::parse(text);
  } catch (const nlohmann::json::exception& error) {
    return fail(error.what());
  }
  if (!object.is_object()) return fail("a request must be a JSON object");

  PostedRequest request;
  // Fields are checked in the order cmd, callback, error, module, and the first failure is the one
  // reported.
  Result<std::string> command = take_string(object, "cmd");
  if (!command) return fail(command.error());
  Result<std::uint64_t> success_id = take_id(object, "callback");
  if (!success_id) return fail(success_id.error());
  Result<std::uint64_t> failure_id = take_id(object, "error");
  if (!failure_id) return fail(failure_id.error());
  // The module name is optional, but when present it must be a string.
  if (object.contains(kModuleKey)) {
    Result<std::string> module = take_string(object, kModuleKey);
    if (!module) return fail(module.error());
    request.module = std::move(module).value();
  }
  request.command = std::move(command).value();
  request.success_id = success_id.value();
  request.failure_id = failure_id.value();
  request.arguments = std::move(object);
  return request;
}

// The window handle is copied, so the caller's handle stays valid. The module name is not carried
// over.
CommandRequest to_command_request(PostedRequest&& posted, const ReplyWindowHandle& window) {
  CommandRequest request;
  request.window = window;
  request.command = std::move(posted.command);
  request.arguments = std::move(posted.arguments);
  request.success_id = posted.success_id;
  request.failure_id = posted.failure_id;
  return request;
}

// The plug-in name ends at the first "|", which separates it from the plug-in's own command.
std::string plugin_name(std::string_view command) {
  // "plugin:dialog|open" gives "dialog"; with no "|", the whole rest is the name.
  std::string_view name = command.substr(kPluginPrefix.size());
  return std::string(name.substr(0, name.find('|')));
}

}  // namespace

void route_posted_text(std::string_view text, const ReplyWindowHandle& window,
                       const PostedTextHandlers& handlers) {
  Result<PostedRequest> parsed = parse_posted_text(text);
  if (!parsed) {
    handlers.console_error(parsed.error());
    return;
  }
  PostedRequest& posted = parsed.value();
  // The load notice is dropped before the module check, so it gets no reply even when it carries a
  // module member.
  if (posted.command == kPageLoadNotice) return;
  if (posted.module) {
    std::string module = std::move(*posted.module);
    handlers.module(ModuleRequest{std::move(module), to_command_request(std::move(posted), window)});
    return;
  }
  // Module requests are routed first, so a module request whose cmd starts with "plugin:" still
  // reaches its module.
  if (posted.command.starts_with(kPluginPrefix)) {
    std::string refusal = "plugin " + plugin_name(posted.command) + " not found";
    send_reply(to_command_request(std::move(posted), window), CommandReply::failure(std::move(refusal)));
    return;
  }
  handlers.dispatch(to_command_request(std::move(posted), window));
}

}  // namespace quorvane
