/*
 * Pulls named members out of a request's arguments object for the commands. An absent or ill-typed
 * member becomes the uniform argument error text the page receives.
 */
#include "bridge/command_arguments.h"

#include "getjsonlist/record_json.h"

namespace quorvane {
namespace {

Failure argument_error(std::string_view command, std::string_view key, std::string_view detail) {
  std::string text = "invalid args `";
  text.append(key).append("` for command `").append(command).append("`: ").append(detail);
  return fail(std::move(text));
}

// The member named exactly `key`, or the argument error of an absent key.
Result<const nlohmann::json*> find_argument(const CommandRequest& request, std::string_view command,
                                            std::string_view key) {
  auto member = request.arguments.find(key);
  if (member == request.arguments.end()) {
    // With key "domain" and command "check_dns_pollution", the full text reads "invalid args
    // `domain` for command `check_dns_pollution`: command check_dns_pollution missing required key
    // domain".
    std::string detail = "command ";
    detail.append(command).append(" missing required key ").append(key);
    return argument_error(command, key, detail);
  }
  // The pointer refers into request.arguments and stays valid only while the request lives
  // unchanged.
  return &*member;
}

}  // namespace

Result<std::string> extract_string_argument(const CommandRequest& request, std::string_view command,
                                            std::string_view key) {
  Result<const nlohmann::json*> value = find_argument(request, command, key);
  // The error is re-wrapped only to change the Result's value type; its text is already complete.
  if (!value) return fail(value.error());
  if (!value.value()->is_string()) {
    return argument_error(command, key, "invalid type: " + describe_unexpected(*value.value()) + ", expected a string");
  }
  return value.value()->get<std::string>();
}

Result<CmdParams> extract_cmd_params(const CommandRequest& request, std::string_view command,
                                     std::string_view key) {
  Result<const nlohmann::json*> value = find_argument(request, command, key);
  if (!value) return fail(value.error());
  Result<CmdParams> params = cmd_params_from_json_value(*value.value());
  // The decoder's text becomes the detail of the argument error.
  if (!params) return argument_error(command, key, params.error());
  return params;
}

}  // namespace quorvane
