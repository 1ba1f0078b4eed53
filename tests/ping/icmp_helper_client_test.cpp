// The program's side of the probe helper, as root inside a private network namespace that grants no
// ping sockets and answers no echo (in_private_net --raw --ignore-echo), so every probe goes to the
// helper and waits there its full time-out unless something ends it sooner.

#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/thread_pool.hpp>
#include <gtest/gtest.h>

#include "net_settings.h"
#include "ping/icmp_helper_client.h"
#include "ping/pings.h"

namespace quorvane::ping {
namespace {

// The outcome a probe reports when no echo arrives within its time-out, which is how every probe
// here ends unless it is cut short.
constexpr const char* kTimeout = "Request timeout for icmp_seq 0";

class IcmpHelperClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(testing::ping_sockets_granted()) << "run inside in_private_net --raw --ignore-echo";
    ASSERT_TRUE(testing::echo_replies_off()) << "run inside in_private_net --raw --ignore-echo";
  }

  // Starts the probes on `pool`; each outcome lands in its place of `outcomes`.
  static void start(asio::thread_pool& pool, const std::vector<std::string>& addresses,
                    std::vector<std::optional<Result<std::int64_t>>>& outcomes) {
    // Resized before any coroutine starts, because each coroutine holds a reference to its element
    // and a later resize could move the elements.
    outcomes.resize(addresses.size());
    for (std::size_t i = 0; i < addresses.size(); ++i) {
      asio::co_spawn(
          pool, [address = addresses[i], &outcome = outcomes[i]]() -> asio::awaitable<void> {
            outcome.emplace(co_await pings(address));
          },
          asio::detached);
    }
  }

  // Polls up to 500 times at 2 ms, about a second, until helper_pid reports a process; returning
  // -1 with a recorded failure means no helper appeared.
  static pid_t wait_for_helper(IcmpHelperClient& helper) {
    for (int i = 0; i < 500; ++i) {
      if (const auto pid = helper.helper_pid()) return *pid;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ADD_FAILURE() << "no helper started";
    return -1;
  }
};

TEST_F(IcmpHelperClientTest, AHelperThatDiesEndsItsProbesAndTheNextProbeStartsAnother) {
  asio::thread_pool pool(2);
  auto& helper = asio::make_service<IcmpHelperClient>(pool, QUORVANE_ICMP_HELPER);
  std::vector<std::optional<Result<std::int64_t>>> in_flight;
  const auto started = std::chrono::steady_clock::now();
  start(pool, {"127.0.0.1", "::1", "127.0.0.2"}, in_flight);
  const pid_t first = wait_for_helper(helper);
  ASSERT_GT(first, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the requests are out, awaiting echoes
  // Killing the helper while the probes wait must end all three with a network error instead of
  // their time-out.
  ASSERT_EQ(kill(first, SIGKILL), 0);
  while (std::any_of(in_flight.begin(), in_flight.end(), [](const auto& o) { return !o; })) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2)) << "ended before the time-out";
  for (const auto& outcome : in_flight) {
    ASSERT_FALSE(outcome->ok());
    EXPECT_EQ(outcome->error(), "Network error.");
  }

  std::vector<std::optional<Result<std::int64_t>>> later;
  // A probe started after the kill must get a new helper with another pid and, since nothing
  // answers, run to its full time-out.
  start(pool, {"127.0.0.1"}, later);
  const pid_t second = wait_for_helper(helper);
  pool.join();
  EXPECT_NE(second, first);
  ASSERT_TRUE(later[0]);
  ASSERT_FALSE(later[0]->ok());
  EXPECT_EQ(later[0]->error(), kTimeout) << "the new helper probed and waited its time-out";
}

TEST_F(IcmpHelperClientTest, AMissingHelperFailsEveryRawProbeWithTheSystemTextAndOneHint) {
  ::testing::internal::CaptureStderr();
  std::vector<std::optional<Result<std::int64_t>>> outcomes;
  {
    asio::thread_pool pool(2);
    // No file exists at this path, so starting the helper fails for every probe with the system's
    // text. The block ends the pool and its service before stderr is read.
    asio::make_service<IcmpHelperClient>(pool, "/nonexistent/quorvane-icmp-helper");
    start(pool, {"127.0.0.1", "::1", "127.0.0.1"}, outcomes);
    pool.join();
  }
  const std::string hint = ::testing::internal::GetCapturedStderr();
  for (const auto& outcome : outcomes) {
    ASSERT_TRUE(outcome && !outcome->ok());
    EXPECT_EQ(outcome->error(), "io error: No such file or directory (os error 2)");
  }
  // rfind at position 0 checks that the capture starts with this text; finding no later
  // "quorvane:" shows the hint was printed once for all three probes.
  EXPECT_EQ(hint.rfind("quorvane: this user may open neither ping sockets nor raw ICMP sockets", 0), 0U) << hint;
  EXPECT_NE(hint.find("  sudo setcap cap_net_raw+p /nonexistent/quorvane-icmp-helper\n"), std::string::npos) << hint;
  EXPECT_EQ(hint.find("quorvane:", 1), std::string::npos) << "told once: " << hint;
}

TEST_F(IcmpHelperClientTest, OneHelperServesEveryProbeOfARunTime) {
  asio::thread_pool pool(2);
  auto& helper = asio::make_service<IcmpHelperClient>(pool, QUORVANE_ICMP_HELPER);
  std::vector<std::optional<Result<std::int64_t>>> first;
  start(pool, {"127.0.0.1", "::1"}, first);
  const pid_t serving = wait_for_helper(helper);
  std::vector<std::optional<Result<std::int64_t>>> second;
  // The second batch starts while the first is still waiting, and the helper's pid must stay the
  // same.
  start(pool, {"127.0.0.3", "::1"}, second);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(helper.helper_pid(), serving);
  pool.join();
  // Nothing answers in this namespace, so all four probes end by time-out.
  for (const auto* outcomes : {&first, &second}) {
    for (const auto& outcome : *outcomes) {
      ASSERT_TRUE(outcome && !outcome->ok());
      EXPECT_EQ(outcome->error(), kTimeout);
    }
  }
}

}  // namespace
}  // namespace quorvane::ping
