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
#include "ping/raw_socket_filters.h"
#include "net_settings.h"
#include "probe_runner.h"

namespace quorvane::ping {
namespace {

using platform::IcmpSocketKind;

using testing::echo_replies_off;
using testing::ping_sockets_granted;

std::size_t open_descriptors() {
  return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                                                std::filesystem::directory_iterator{}));
}

TEST(IcmpClient, OpensTheSocketKindTheSystemGrants) {
  const IcmpSocketKind expected = ping_sockets_granted() ? IcmpSocketKind::datagram : IcmpSocketKind::raw;
  asio::io_context io;
  for (const IcmpFamily family : {IcmpFamily::v4, IcmpFamily::v6}) {
    auto client = IcmpClient::open(io.get_executor(), family, 0x1234);
    ASSERT_TRUE(client.ok()) << client.error();
    EXPECT_EQ(client.value().kind(), expected);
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
// drew the same one must still get its own reply (raw sockets each see both).
TEST(IcmpClient, TwoClientsWithOneIdentifierEachGetTheirReply) {
  ASSERT_FALSE(echo_replies_off());
  asio::io_context io;
  std::vector<std::string> outcomes;
  auto probe_with = [&outcomes](IcmpClient& client) -> asio::awaitable<void> {
    EchoPinger pinger(client, asio::ip::make_address("127.0.0.1"), 0x4242);
    const auto round_trip = co_await pinger.ping(0);
    outcomes.push_back(round_trip.ok() ? "reply" : round_trip.error());
  };
  auto first = IcmpClient::open(io.get_executor(), IcmpFamily::v4, 0x4242);
  auto second = IcmpClient::open(io.get_executor(), IcmpFamily::v4, 0x4242);
  ASSERT_TRUE(first.ok() && second.ok());
  asio::co_spawn(io, probe_with(first.value()), asio::detached);
  asio::co_spawn(io, probe_with(second.value()), asio::detached);
  while (outcomes.size() < 2 && io.run_one_for(std::chrono::seconds(3)) > 0) {
  }
  EXPECT_EQ(outcomes, (std::vector<std::string>{"reply", "reply"}));
}

// The instructions of the kernel filter attached to the socket (0: none).
int filter_length(asio::ip::icmp::socket& socket) {
  socklen_t length = 0;
  EXPECT_EQ(getsockopt(socket.native_handle(), SOL_SOCKET, SO_GET_FILTER, nullptr, &length), 0);
  return static_cast<int>(length);
}

// Raw sockets (root may open them anywhere) are filtered only while another of their family is open.
TEST(RawSocketFilters, AttachedOnlyBesideAnotherRawSocketOfTheFamily) {
  asio::io_context io;
  auto& filters = RawSocketFilters::of(io.get_executor());
  asio::ip::icmp::socket first(io, asio::ip::icmp::v4());
  asio::ip::icmp::socket other_family(io, asio::ip::icmp::v6());
  asio::ip::icmp::socket second(io, asio::ip::icmp::v4());
  filters.opened(first, IcmpFamily::v4, 0x1111);
  filters.opened(other_family, IcmpFamily::v6, 0x2222);
  EXPECT_EQ(filter_length(first), 0) << "alone";
  EXPECT_EQ(filter_length(other_family), 0) << "alone in its family";
  filters.opened(second, IcmpFamily::v4, 0x3333);
  EXPECT_GT(filter_length(first), 0) << "filtered once another opened";
  EXPECT_GT(filter_length(second), 0);
  EXPECT_EQ(filter_length(other_family), 0);
  for (auto* socket : {&first, &second}) {
    filters.closing(*socket);
    socket->close();
  }
  asio::ip::icmp::socket later(io, asio::ip::icmp::v4());
  filters.opened(later, IcmpFamily::v4, 0x4444);
  EXPECT_EQ(filter_length(later), 0) << "alone again";
  filters.closing(later);
  filters.closing(other_family);
}

}  // namespace
}  // namespace quorvane::ping
