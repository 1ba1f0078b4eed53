/*
 * Checks send_reply, which picks the success or failure function id from a CommandReply and
 * delivers the value to a ReplyWindow. It also checks reply_script, which turns an id and a JSON
 * value into a script that calls the page's callback. The last test runs the scripts under node to
 * confirm the values arrive unchanged and that a missing callback only warns.
 */
#include "bridge/send_reply.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "recording_window.h"
#include "scratch.h"

namespace quorvane {
namespace {

using nlohmann::json;

// Success goes under the first id (1), failure under the second (2).
TEST(SendReply, PicksTheIdByOutcome) {
  auto window = std::make_shared<testing::RecordingWindow>();
  send_reply(window, 1, 2, CommandReply::success(json::parse(R"({"list":[]})")));
  send_reply(window, 1, 2, CommandReply::failure("command x not found"));
  auto replies = window->replies();
  ASSERT_EQ(replies.size(), 2U);
  EXPECT_EQ(replies[0].function_id, 1U);
  EXPECT_TRUE(replies[0].ok);
  EXPECT_EQ(replies[0].value, json::parse(R"({"list":[]})"));
  EXPECT_EQ(replies[1].function_id, 2U);
  EXPECT_FALSE(replies[1].ok);
  EXPECT_EQ(replies[1].value, "command x not found");
}

// "\xFF" is not valid UTF-8, so writing the value fails. The reply turns into a failure under id 2
// carrying the writer's message.
TEST(SendReply, ValueTheWriterRefusesBecomesTheWritersErrorText) {
  auto window = std::make_shared<testing::RecordingWindow>();
  send_reply(window, 1, 2, CommandReply::success(json{{"name", "\xFF"}}));
  auto replies = window->replies();
  ASSERT_EQ(replies.size(), 1U);
  EXPECT_FALSE(replies[0].ok);
  EXPECT_EQ(replies[0].function_id, 2U);
  ASSERT_TRUE(replies[0].value.is_string());
  EXPECT_NE(replies[0].value.get<std::string>().find("invalid UTF-8 byte"), std::string::npos);
}

// Taking the request by rvalue clears its window, so sending the same request again delivers
// nothing.
TEST(SendReply, ConsumesTheRequest) {
  auto window = std::make_shared<testing::RecordingWindow>();
  CommandRequest request;
  request.window = window;
  request.success_id = 5;
  request.failure_id = 6;
  send_reply(std::move(request), CommandReply::success(json(3)));
  EXPECT_EQ(request.window, nullptr);  // NOLINT(bugprone-use-after-move): the point of the test
  EXPECT_EQ(window->replies().at(0).function_id, 5U);
  // A request without a window (already answered, or its window gone) is dropped quietly.
  send_reply(std::move(request), CommandReply::success(json(3)));
  EXPECT_EQ(window->replies().size(), 1U);
}

// JSON text of up to 10,240 bytes is written as a literal, and so are long scalars such as the
// 20,000-byte string. {"a":"…"} with 10,232 x's is 6 + 10,232 + 2 = 10,240 bytes.
TEST(ReplyScript, SmallValuesAndLargeScalarsAreWrittenAsLiterals) {
  const json cases[] = {
      42,
      "text",
      json::parse(R"({"IP":"192.0.2.1","delay":"5","name":"a"})"),
      std::string(20'000, '\''),
      json{{"a", std::string(10'232, 'x')}},  // exactly 10,240 bytes of JSON text
  };
  for (const json& value : cases) {
    std::string script = reply_script(7, value);
    // Only the size of the value is printed on failure, since the values themselves are large.
    EXPECT_EQ(script.find("JSON.parse"), std::string::npos) << value.dump().size();
    EXPECT_NE(script.find(value.dump()), std::string::npos);
  }
  // One more x makes 10,241 bytes, so the object switches to the JSON.parse('…') form.
  EXPECT_NE(reply_script(7, json{{"a", std::string(10'233, 'x')}}).find("JSON.parse('{"), std::string::npos);
}

// The scripts run in a real script engine and hand back exactly the values they carry.
TEST(ReplyScript, RoundTripsThroughAScriptEngine) {
  const std::string node = QUORVANE_NODE;
  ASSERT_FALSE(node.empty()) << "node is needed to evaluate the reply scripts";

  // Mixes what a script literal must escape: quotes, backslashes, newline, tab, U+2028, U+2029, a
  // closing script tag, template syntax, a backtick, and non-ASCII text.
  const std::string awkward = "it's \"quoted\" \\ back\\slash \n new\tline \u2028 \u2029 </script> 中文 ${x} `";
  json big_object = json::object();
  json big_list = json::array();
  for (int i = 0; i < 300; ++i) {
    big_list.push_back({{"IP", "2001:db8::" + std::to_string(i)}, {"delay", "0"}, {"name", awkward}});
  }
  big_object["list"] = big_list;
  struct Case {
    std::uint64_t id;
    json value;
  };
  const std::vector<Case> cases = {
      {1, json(12)},
      {2, json(awkward)},
      {3, big_object},
      {4, big_list},
      {4294967295, json::parse(R"({"IP":"::1","delay":"","name":"\u2028"})")},
      {6, json(std::string(20'000, '\\'))},
  };
  // Makes sure the two large values take the JSON.parse path, not the literal one.
  ASSERT_NE(reply_script(3, big_object).find("JSON.parse('"), std::string::npos);
  ASSERT_NE(reply_script(4, big_list).find("JSON.parse('"), std::string::npos);

  // The scripts call window['_<id>'], so window is bound to the global object; console.warn is
  // captured.
  std::string program =
      "globalThis.window = globalThis;\n"
      "const got = {}, warnings = [];\n"
      "console.warn = (text) => warnings.push(text);\n";
  for (const Case& c : cases) {
    program += "window['_" + std::to_string(c.id) + "'] = (v) => { got['" + std::to_string(c.id) + "'] = v; };\n";
    program += reply_script(c.id, c.value) + "\n";
  }
  // No `_99` callback is registered, so this script should warn, naming _99 and mentioning a
  // reload.
  program += reply_script(99, json("late")) + "\n";
  program += "process.stdout.write(JSON.stringify({got, warnings}));\n";

  testing::ScratchFolder folder;
  testing::write_file(folder.file("replies.js"), program);
  testing::write_file(folder.file("empty"), "");
  auto run = testing::run_program(node, "replies.js", folder.file("empty"), folder);
  ASSERT_EQ(run.exit_code, 0) << run.err;
  json result = json::parse(run.out);
  for (const Case& c : cases) {
    EXPECT_EQ(result["got"][std::to_string(c.id)], c.value) << c.id;
  }
  ASSERT_EQ(result["warnings"].size(), 1U);
  const std::string warning = result["warnings"][0];
  EXPECT_NE(warning.find("_99"), std::string::npos) << warning;
  EXPECT_NE(warning.find("reloaded"), std::string::npos) << warning;
}

}  // namespace
}  // namespace quorvane
