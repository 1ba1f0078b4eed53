// Real echoes on loopback. ctest runs this binary on the host (as root: a raw socket), inside a
// private network namespace that grants ping sockets, and inside one with echo replies switched off.

#include <sys/socket.h>

#include <filesystem>
#include <string>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>
#include <gtest/gtest.h>

#include "ping/echo_pinger.h"
#include "ping/icmp_client.h"
#include "net_settings.h"
#include "probe_runner.h"

namespace quorvane::ping {
namespace {

using platform::IcmpSocketKind;

using testing::echo_replies_off;
using testing::ping_sockets_granted;

// Names `identifier` first and then nothing more, so a clash leaves the choice to the system.
platform::IdentifierDraw only(std::uint16_t identifier) {
  return [identifier, drawn = false]() mutable -> std::optional<std::uint16_t> {
    if (drawn) return std::nullopt;
    drawn = true;
    return identifier;
  };
}

std::size_t open_descriptors() {
  return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                                                std::filesystem::directory_iterator{}));
}

TEST(IcmpClient, OpensAPingSocketWhereTheSystemGrantsOne) {
  asio::io_context io;
  for (const IcmpFamily family : {IcmpFamily::v4, IcmpFamily::v6}) {
    auto client = IcmpClient::open_ping(io.get_executor(), family, only(0x1234));
    ASSERT_TRUE(client.ok()) << client.error();
    ASSERT_EQ(client.value().has_value(), ping_sockets_granted());
    if (client.value()) {
      EXPECT_EQ(client.value()->kind(), IcmpSocketKind::datagram);
    }
  }
  io.run();  // the dropped clients' receive loops end
}

TEST(Pings, LoopbackEchoGivesWholeMilliseconds) {
  ASSERT_FALSE(echo_replies_off());
  const auto results = testing::probe_concurrently({"127.0.0.1", "::1", "127.0.0.1", "::1"});
  for (const auto& result : results) {
    ASSERT_TRUE(result.ok()) << result.error();
    EXPECT_GE(result.value(), 0);
    EXPECT_LT(result.value(), 2000);
  }
}

TEST(Pings, NoDescriptorOutlivesAProbe) {
  (void)testing::probe("127.0.0.1");  // the pool's own descriptors come and go with each run
  const std::size_t before = open_descriptors();
  for (int i = 0; i < 100; ++i) {
    const auto result = testing::probe(i % 2 ? "127.0.0.1" : "::1");
    ASSERT_TRUE(result.ok()) << result.error();
  }
  EXPECT_EQ(open_descriptors(), before);
}

TEST(Timeout, UnansweredEchoEndsInTheTimeoutText) {
  if (!echo_replies_off()) GTEST_SKIP() << "needs echo replies switched off (in_private_net --ignore-echo)";
  // Both at once: each waits its own 2 seconds. On a raw socket our own request comes back on
  // loopback with our identifier; it must not count as the reply.
  for (const auto& result : testing::probe_concurrently({"127.0.0.1", "::1"})) {
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), "Request timeout for icmp_seq 0");
  }
}

// Ping sockets hand a reply only to the first socket bound to its identifier; a second probe that
// drew the same one must still get its own reply.
TEST(IcmpClient, TwoClientsWithOneIdentifierEachGetTheirReply) {
  if (!ping_sockets_granted()) GTEST_SKIP() << "ping sockets only";
  ASSERT_FALSE(echo_replies_off());
  asio::io_context io;
  std::vector<std::string> outcomes;
  auto probe_with = [&outcomes](IcmpClient& client) -> asio::awaitable<void> {
    EchoPinger pinger(client, asio::ip::make_address("127.0.0.1"), 0x4242);
    const auto round_trip = co_await pinger.ping(0);
    outcomes.push_back(round_trip.ok() ? "reply" : round_trip.error());
  };
  auto first = IcmpClient::open_ping(io.get_executor(), IcmpFamily::v4, only(0x4242));
  auto second = IcmpClient::open_ping(io.get_executor(), IcmpFamily::v4, only(0x4242));
  ASSERT_TRUE(first.ok() && second.ok() && first.value() && second.value());
  asio::co_spawn(io, probe_with(*first.value()), asio::detached);
  asio::co_spawn(io, probe_with(*second.value()), asio::detached);
  while (outcomes.size() < 2 && io.run_one_for(std::chrono::seconds(3)) > 0) {
  }
  EXPECT_EQ(outcomes, (std::vector<std::string>{"reply", "reply"}));
}

// One raw socket of a family serves every probe of the helper: each gets its own reply, however many
// are in flight.
TEST(IcmpClient, ARawSocketSharedByManyProbes) {
  if (ping_sockets_granted()) GTEST_SKIP() << "raw sockets only";
  ASSERT_FALSE(echo_replies_off());
  asio::io_context io;
  auto client = IcmpClient::open_raw(io.get_executor(), IcmpFamily::v4);
  ASSERT_TRUE(client.ok()) << client.error();
  std::vector<std::string> outcomes;
  auto probe_with = [&](std::uint16_t identifier, const char* peer) -> asio::awaitable<void> {
    const auto figure = co_await echo_latency(client.value(), asio::ip::make_address(peer), identifier);
    outcomes.push_back(figure.ok() ? "reply" : figure.error());
  };
  constexpr int kProbes = 200;
  for (int i = 0; i < kProbes; ++i) {
    asio::co_spawn(io, probe_with(static_cast<std::uint16_t>(0x1000 + i), i % 2 ? "127.0.0.1" : "127.0.0.2"),
                   asio::detached);
  }
  while (outcomes.size() < kProbes && io.run_one_for(std::chrono::seconds(3)) > 0) {
  }
  EXPECT_EQ(outcomes, std::vector<std::string>(kProbes, "reply"));
}

}  // namespace
}  // namespace quorvane::ping
