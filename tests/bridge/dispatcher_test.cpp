#include "bridge/command_dispatcher.h"

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "recording_window.h"

namespace quorvane {
namespace {

using nlohmann::json;

ReplyDelivery dispatch_and_wait(std::string command, json arguments = json::object()) {
  auto window = std::make_shared<testing::RecordingWindow>();
  CommandRequest request;
  request.window = window;
  request.command = std::move(command);
  request.arguments = std::move(arguments);
  request.success_id = 1;
  request.failure_id = 2;
  command_dispatcher(std::move(request));
  auto replies = window->wait_for(1);
  EXPECT_EQ(replies.size(), 1U);
  return replies.empty() ? ReplyDelivery{} : replies[0];
}

TEST(CommandDispatcher, NamesMatchWholeAndByteForByte) {
  struct Case {
    const char* name;
    const char* reply;
  };
  const Case cases[] = {
      {"Get_records", "command Get_records not found"},
      {"GET_RECORDS", "command GET_RECORDS not found"},
      {" get_records", "command  get_records not found"},
      {"get_records ", "command get_records  not found"},
      {"pings ", "command pings  not found"},
      {"check_dns_pollution\n", "command check_dns_pollution\n not found"},
      {"get-records", "command get-records not found"},
      {"", "command  not found"},
      {"__initialized", "command __initialized not found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReplyDelivery reply = dispatch_and_wait(c.name, json{{"params", {{"path", "x"}}}});
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.function_id, 2U);
    EXPECT_EQ(reply.value, c.reply);
  }
}

}  // namespace
}  // namespace quorvane
