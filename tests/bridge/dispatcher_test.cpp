#include "bridge/command_dispatcher.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <asio/execution/context.hpp>
#include <asio/query.hpp>
#include <gtest/gtest.h>

#include "bridge/async_runtime.h"
#include "bridge/command_tasks.h"
#include "ping/icmp_helper_client.h"
#include "bridge/send_reply.h"
#include "recording_window.h"
#include "scratch.h"

namespace quorvane {
namespace {

// Raw probes go to the build's helper (this test is not where the program finds it), in every process
// that runs a case of this file.
[[maybe_unused]] const bool kBuildsHelper = [] {
  asio::make_service<ping::IcmpHelperClient>(asio::query(probe_runtime(), asio::execution::context),
                                             QUORVANE_ICMP_HELPER);
  return true;
}();

using nlohmann::json;

ReplyDelivery dispatch_and_wait(std::string command, json arguments = json::object(),
                                std::shared_ptr<testing::RecordingWindow> window =
                                    std::make_shared<testing::RecordingWindow>()) {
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

// The argument error of a task is its own reply, sent from a worker, not from the dispatcher.
TEST(CommandDispatcher, GetRecordsRunsAsATaskThatRepliesFromAWorker) {
  struct Case {
    json arguments;
    const char* reply;
  };
  const Case cases[] = {
      {json::object(),
       "invalid args `params` for command `get_records`: command get_records missing required key params"},
      {json{{"params", nullptr}},
       "invalid args `params` for command `get_records`: invalid type: null, expected struct CmdParams"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply);
    auto window = std::make_shared<testing::RecordingWindow>();
    ReplyDelivery reply = dispatch_and_wait("get_records", c.arguments, window);
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.function_id, 2U);
    EXPECT_EQ(reply.value, c.reply);
    EXPECT_NE(window->threads().at(0), std::this_thread::get_id());
  }

  ReplyDelivery missing = dispatch_and_wait("get_records", json{{"params", {{"path", "/nonexistent/DnsList.json"}}}});
  EXPECT_FALSE(missing.ok);
  ASSERT_TRUE(missing.value.is_string());
  EXPECT_TRUE(missing.value.get<std::string>().ends_with(" (os error 2)")) << missing.value;
}

// List loads may hold their worker for as long as their file takes; a probe never waits for them.
TEST(CommandDispatcher, PingsIsAnsweredWhileListLoadsHoldEveryWorker) {
  testing::ScratchFolder folder;
  auto loads = std::make_shared<testing::RecordingWindow>();
  constexpr int kLoads = 8;  // more than the pool has workers
  std::vector<std::string> lists;
  for (int i = 0; i < kLoads; ++i) {
    // Opening a FIFO for reading waits until a writer opens it.
    lists.push_back(folder.file("list" + std::to_string(i)).string());
    ASSERT_EQ(mkfifo(lists.back().c_str(), 0600), 0);
    CommandRequest request;
    request.window = loads;
    request.command = "get_records";
    request.arguments = json{{"params", {{"path", lists.back()}}}};
    request.success_id = 1;
    request.failure_id = 2;
    command_dispatcher(std::move(request));
  }
  const ReplyDelivery reply = dispatch_and_wait("pings", json{{"address", "127.0.0.1"}});
  EXPECT_TRUE(reply.ok) << reply.value;
  EXPECT_TRUE(loads->replies().empty());

  // Each load gets an empty file once a writer comes and goes; a FIFO whose reader has not come yet
  // refuses a writer that will not wait, and is tried again.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!lists.empty() && std::chrono::steady_clock::now() < deadline) {
    std::erase_if(lists, [](const std::string& path) {
      const int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK);
      if (fd < 0) return false;
      close(fd);
      return true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(loads->wait_for(kLoads).size(), static_cast<std::size_t>(kLoads));
}

asio::awaitable<void> faulting_task() {
  throw std::runtime_error("fault inside a command");
  co_return;
}

asio::awaitable<void> answering_task(CommandRequest request) {
  send_reply(std::move(request), CommandReply::success(json(1)));
  co_return;
}

// A task that faults ends unanswered; the run time and later tasks go on.
TEST(CommandTasks, AFaultStaysInsideItsTask) {
  auto window = std::make_shared<testing::RecordingWindow>();
  for (int i = 0; i < 8; ++i) start_command_task(faulting_task());
  CommandRequest request;
  request.window = window;
  request.success_id = 1;
  start_command_task(answering_task(std::move(request)));
  auto replies = window->wait_for(1);
  ASSERT_EQ(replies.size(), 1U);
  EXPECT_EQ(replies[0].value, 1);
}

}  // namespace
}  // namespace quorvane
