/*
 * Checks how route_posted_text sorts one text posted by a page among three handlers: commands to
 * dispatch, module requests, and console errors. Plugin names never reach a handler; they are
 * answered at once on the window with a failure reply, and the page-load notice goes nowhere. Each
 * case builds a fresh Routed through route() and checks that exactly one destination received
 * something.
 */
#include "bridge/posted_text.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bridge/command_arguments.h"
#include "recording_window.h"

namespace quorvane {
namespace {

using nlohmann::json;

// Holds what each handler received, plus the window that records replies the router sends itself.
struct Routed {
  std::shared_ptr<testing::RecordingWindow> window = std::make_shared<testing::RecordingWindow>();
  std::vector<CommandRequest> dispatched;
  std::vector<ModuleRequest> modules;
  std::vector<std::string> console_errors;
};

// The handlers capture the local `routed` by reference, so they are only good during the
// route_posted_text call. The unique_ptr keeps the Routed at one address while they push into it.
std::unique_ptr<Routed> route(std::string_view text) {
  auto routed = std::make_unique<Routed>();
  PostedTextHandlers handlers{
      [&](CommandRequest request) { routed->dispatched.push_back(std::move(request)); },
      [&](ModuleRequest request) { routed->modules.push_back(std::move(request)); },
      [&](std::string error) { routed->console_errors.push_back(std::move(error)); },
  };
  route_posted_text(text, routed->window, handlers);
  return routed;
}

TEST(RoutePostedText, TextsThatAreNotRequestsOnlyReachTheConsole) {
  // Each case breaks one rule: not JSON or cut short, not an object, `cmd` missing or not a
  // string, an id missing, negative, fractional, quoted, or 18446744073709551616 (one past the
  // 64-bit maximum), or a `__module` that is not a string.
  const char* const cases[] = {
      "",
      "not json",
      R"({"cmd":"get_records","callback":1,"error":2)",
      R"(["get_records",1,2])",
      R"("get_records")",
      R"({"callback":1,"error":2})",
      R"({"cmd":"get_records","error":2})",
      R"({"cmd":"get_records","callback":1})",
      R"({"cmd":5,"callback":1,"error":2})",
      R"({"cmd":null,"callback":1,"error":2})",
      R"({"cmd":"get_records","callback":-1,"error":2})",
      R"({"cmd":"get_records","callback":1.0,"error":2})",
      R"({"cmd":"get_records","callback":"1","error":2})",
      R"({"cmd":"get_records","callback":1,"error":18446744073709551616})",
      R"({"cmd":"module","callback":1,"error":2,"__module":7,"message":{}})",
  };
  // Every rejected text yields exactly one nonempty console error and nothing else, not even a
  // reply under a valid-looking failure id.
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    auto routed = route(text);
    ASSERT_EQ(routed->console_errors.size(), 1U);
    EXPECT_FALSE(routed->console_errors[0].empty());
    EXPECT_TRUE(routed->dispatched.empty());
    EXPECT_TRUE(routed->modules.empty());
    EXPECT_TRUE(routed->window->replies().empty());
  }
}

TEST(RoutePostedText, ConsoleErrorNamesTheFaultyMember) {
  // The console text names the member at fault, here a missing `callback` and then a negative
  // `error`.
  EXPECT_EQ(route(R"({"cmd":"x","error":2})")->console_errors.at(0), "missing field `callback`");
  EXPECT_EQ(route(R"({"cmd":"x","callback":1,"error":-2})")->console_errors.at(0),
            "field `error` must be an unsigned integer");
}

TEST(RoutePostedText, PageLoadNoticeIsConsumedSilently) {
  // An `__initialized` notice with a url is swallowed and leaves no trace in any handler or on the
  // window.
  auto routed = route(R"({"cmd":"__initialized","callback":0,"error":0,"url":"app://localhost/"})");
  EXPECT_TRUE(routed->console_errors.empty());
  EXPECT_TRUE(routed->dispatched.empty());
  EXPECT_TRUE(routed->modules.empty());
  EXPECT_TRUE(routed->window->replies().empty());
}

// `__module` chooses the target and is removed from the arguments. `message` stays in them, the
// command stays "module", and both ids pass through.
TEST(RoutePostedText, ModuleRequestGoesToTheModuleWithoutTheModuleKey) {
  auto routed = route(
      R"({"cmd":"module","callback":11,"error":12,"__module":"Dialog","message":{"cmd":"openDialog","options":{}}})");
  ASSERT_EQ(routed->modules.size(), 1U);
  const ModuleRequest& request = routed->modules[0];
  EXPECT_EQ(request.module, "Dialog");
  EXPECT_EQ(request.call.command, "module");
  EXPECT_EQ(request.call.success_id, 11U);
  EXPECT_EQ(request.call.failure_id, 12U);
  EXPECT_EQ(request.call.window, routed->window);
  EXPECT_EQ(request.call.arguments, json::parse(R"({"message":{"cmd":"openDialog","options":{}}})"));
  EXPECT_TRUE(routed->dispatched.empty());
  EXPECT_TRUE(routed->console_errors.empty());
}

// Any command starting "plugin:" is answered at once with a failure under the error id 22. The
// plugin name is the text between "plugin:" and the first "|", so "plugin:a|b|c" names a, and
// "plugin:" names an empty plugin.
TEST(RoutePostedText, PluginNamesAreRefusedUnderTheFailureId) {
  struct Case {
    const char* command;
    const char* reply;
  };
  const Case cases[] = {
      {"plugin:fs", "plugin fs not found"},
      {"plugin:fs|read_file", "plugin fs not found"},
      {"plugin:a|b|c", "plugin a not found"},
      {"plugin:|x", "plugin  not found"},
      {"plugin:", "plugin  not found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    json posted = {{"cmd", c.command}, {"callback", 21}, {"error", 22}};
    auto routed = route(posted.dump());
    ASSERT_EQ(routed->window->replies().size(), 1U);
    const ReplyDelivery reply = routed->window->replies()[0];
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.function_id, 22U);
    EXPECT_EQ(reply.value, c.reply);
    EXPECT_TRUE(routed->dispatched.empty());
  }
}

// Any other well-formed request is dispatched. Its arguments are every member except cmd, callback
// and error, and they always form an object: "{}" when there are none. Members are matched by
// exact case, so "Callback" stays among the arguments.
TEST(RoutePostedText, EverythingElseIsDispatchedWithItsArguments) {
  struct Case {
    const char* text;
    const char* command;
    const char* arguments;
  };
  const Case cases[] = {
      {R"({"cmd":"get_records","callback":1,"error":2,"params":{"path":"./DnsList.json"}})", "get_records",
       R"({"params":{"path":"./DnsList.json"}})"},
      {R"({"cmd":"pings","callback":1,"error":2})", "pings", "{}"},
      {R"({"cmd":"x","callback":1,"error":2,"a":null,"b":[1,{"c":true}],"Callback":3})", "x",
       R"({"a":null,"b":[1,{"c":true}],"Callback":3})"},
      // Names close to the shell's own are still the page's commands.
      {R"({"cmd":"Plugin:fs","callback":1,"error":2})", "Plugin:fs", "{}"},
      {R"({"cmd":" __initialized","callback":1,"error":2})", " __initialized", "{}"},
      {R"({"cmd":"","callback":1,"error":2})", "", "{}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto routed = route(c.text);
    ASSERT_EQ(routed->dispatched.size(), 1U);
    const CommandRequest& request = routed->dispatched[0];
    EXPECT_EQ(request.command, c.command);
    EXPECT_EQ(request.arguments, json::parse(c.arguments));
    EXPECT_TRUE(request.arguments.is_object());
    EXPECT_EQ(request.window, routed->window);
    EXPECT_TRUE(routed->console_errors.empty());
    EXPECT_TRUE(routed->window->replies().empty());
  }
}

// 18446744073709551615 is 2^64 − 1, the largest 64-bit value, and it arrives exactly. The value
// one higher is refused in the earlier table.
TEST(RoutePostedText, IdsKeepTheirFullWidth) {
  auto routed = route(R"({"cmd":"x","callback":18446744073709551615,"error":0})");
  ASSERT_EQ(routed->dispatched.size(), 1U);
  EXPECT_EQ(routed->dispatched[0].success_id, 18446744073709551615U);
  EXPECT_EQ(routed->dispatched[0].failure_id, 0U);
}

// The page may post any depth; nothing on the way from the text to a command's argument walks it by
// recursion, so a million levels need no more stack than one.
TEST(RoutePostedText, DeepNestingIsRoutedAndRefusedWithoutTheCallStack) {
  const std::string opened(1'000'000, '[');
  auto routed = route(R"({"cmd":"get_records","callback":1,"error":2,"params":)" + opened +
                      std::string(opened.size(), ']') + "}");
  // The balanced nesting is valid JSON and is dispatched. Only extract_cmd_params refuses it,
  // because a sequence stands where a string is expected.
  ASSERT_EQ(routed->dispatched.size(), 1U);
  const auto params = extract_cmd_params(routed->dispatched[0], "get_records", "params");
  ASSERT_FALSE(params);
  EXPECT_EQ(params.error(), "invalid args `params` for command `get_records`: invalid type: sequence, expected a string");

  // Without the closing brackets the text does not parse, so it only reaches the console.
  auto unclosed = route(R"({"cmd":"x","callback":1,"error":2,"a":)" + opened);
  ASSERT_EQ(unclosed->console_errors.size(), 1U);
  EXPECT_TRUE(unclosed->dispatched.empty());
}

}  // namespace
}  // namespace quorvane
