// Real echoes on loopback. ctest runs this binary on the host (as root: a raw socket), inside a
// private network namespace that grants ping sockets, and inside one with echo replies switched off.

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <asio/io_context.hpp>
#include <gtest/gtest.h>

#include "ping/icmp_client.h"
#include "probe_runner.h"

namespace quorvane::ping {
namespace {

using platform::IcmpSocketKind;

std::string read_setting(const char* path) {
  std::ifstream file(path);
  std::string text;
  std::getline(file, text);
  return text;
}

// The system grants ping sockets to the groups in net.ipv4.ping_group_range (for ICMPv6 too).
bool ping_sockets_granted() {
  std::istringstream range(read_setting("/proc/sys/net/ipv4/ping_group_range"));
  long low = 0;
  long high = -1;
  range >> low >> high;
  std::vector<gid_t> groups(static_cast<std::size_t>(getgroups(0, nullptr)));
  groups.resize(static_cast<std::size_t>(getgroups(static_cast<int>(groups.size()), groups.data())));
  groups.push_back(getegid());
  for (const gid_t group : groups) {
    if (low <= static_cast<long>(group) && static_cast<long>(group) <= high) return true;
  }
  return false;
}

bool echo_replies_off() { return read_setting("/proc/sys/net/ipv4/icmp_echo_ignore_all") == "1"; }

std::size_t open_descriptors() {
  return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                                                std::filesystem::directory_iterator{}));
}

TEST(IcmpClient, OpensTheSocketKindTheSystemGrants) {
  const IcmpSocketKind expected = ping_sockets_granted() ? IcmpSocketKind::datagram : IcmpSocketKind::raw;
  asio::io_context io;
  for (const IcmpFamily family : {IcmpFamily::v4, IcmpFamily::v6}) {
    auto client = IcmpClient::open(io.get_executor(), family);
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

}  // namespace
}  // namespace quorvane::ping
