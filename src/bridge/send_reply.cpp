#include "bridge/send_reply.h"

#include <algorithm>
#include <cstddef>
#include <string_view>
#include <utility>

#include "common/utf8.h"

namespace quorvane {
namespace {

// Shorter replies are cheaper to evaluate as a plain script literal.
constexpr std::size_t kJsonParseThreshold = 10'240;
// The longest string a script engine is sure to hold.
constexpr std::size_t kMaxScriptStringLength = (std::size_t{1} << 30) - 2;

// Whether the writer can write the value: every string and key must be UTF-8. Walking the tree is
// far cheaper than writing it, and replies are written later by the window anyway.
bool holds_only_utf8(const nlohmann::json& value) {
  if (value.is_string()) return is_valid_utf8(value.get_ref<const std::string&>());
  if (value.is_array()) {
    return std::all_of(value.begin(), value.end(), [](const auto& element) { return holds_only_utf8(element); });
  }
  if (value.is_object()) {
    for (const auto& [key, member] : value.items()) {
      if (!is_valid_utf8(key) || !holds_only_utf8(member)) return false;
    }
  }
  return true;
}

// A value the writer cannot write (a text that is not UTF-8) becomes the writer's error text.
CommandReply writable(CommandReply reply) {
  if (holds_only_utf8(reply.value)) return reply;
  try {
    static_cast<void>(reply.value.dump());
  } catch (const nlohmann::json::exception& error) {
    return CommandReply::failure(error.what());
  }
  return reply;
}

// The body of a single-quoted script string literal holding `text`.
std::string single_quoted_body(std::string_view text) {
  std::string body;
  body.reserve(text.size() + text.size() / 16);
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    switch (c) {
      case '\\': body += "\\\\"; break;
      case '\'': body += "\\'"; break;
      case '\n': body += "\\n"; break;
      case '\r': body += "\\r"; break;
      default:
        // U+2028 and U+2029 (E2 80 A8/A9) end a line inside a script literal in older engines.
        if (c == '\xE2' && i + 2 < text.size() && text[i + 1] == '\x80' &&
            (text[i + 2] == '\xA8' || text[i + 2] == '\xA9')) {
          body += text[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
          i += 2;
        } else {
          body += c;
        }
    }
  }
  return body;
}

// The value as a script expression: the JSON text itself, or JSON.parse of it for large
// objects and arrays, which engines read much faster than the same literal.
std::string value_expression(const nlohmann::json& value) {
  std::string text = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  if (text.size() > kJsonParseThreshold && (text.front() == '{' || text.front() == '[')) {
    std::string body = single_quoted_body(text);
    if (body.size() < kMaxScriptStringLength) return "JSON.parse('" + body + "')";
  }
  return text;
}

}  // namespace

void send_reply(const ReplyWindowHandle& window, std::uint64_t success_id, std::uint64_t failure_id,
                CommandReply reply) {
  if (!window) return;
  reply = writable(std::move(reply));
  window->deliver(ReplyDelivery{reply.ok ? success_id : failure_id, reply.ok, std::move(reply.value)});
}

void send_reply(CommandRequest&& request, CommandReply reply) {
  ReplyWindowHandle window = std::move(request.window);
  std::uint64_t success_id = std::exchange(request.success_id, 0);
  std::uint64_t failure_id = std::exchange(request.failure_id, 0);
  send_reply(window, success_id, failure_id, std::move(reply));
}

std::string reply_script(std::uint64_t function_id, const nlohmann::json& value) {
  const std::string name = "_" + std::to_string(function_id);
  std::string script = "(function () { var reply = window[\"" + name + "\"]; ";
  script += "if (typeof reply === \"function\") { reply(";
  script += value_expression(value);
  script += "); } else { console.warn(\"No reply function " + name;
  script += ": the page was reloaded while the back end was running an asynchronous operation.\"); } })();";
  return script;
}

}  // namespace quorvane
