// The raw socket's privilege: CAP_NET_RAW effective only inside NetRawScope, permitted otherwise. ctest
// runs this as root (every capability permitted) inside a private network namespace that grants no
// ping sockets, so every probe takes the raw path. Capabilities belong to a thread, so each case runs
// on a thread of its own and its changes end with it.

#include <sys/capability.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <netinet/in.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <future>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "net_settings.h"
#include "platform/net_raw_capability.h"
#include "probe_runner.h"

namespace quorvane::ping {
namespace {

using platform::NetRawScope;
using platform::net_raw_effective;

void on_own_thread(const std::function<void()>& body) { std::thread(body).join(); }

bool in_set(cap_flag_t set) {
  cap_t caps = cap_get_proc();
  cap_flag_value_t value = CAP_CLEAR;
  cap_get_flag(caps, CAP_NET_RAW, set, &value);
  cap_free(caps);
  return value == CAP_SET;
}

bool in_ambient_set() { return prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_IS_SET, CAP_NET_RAW, 0, 0) == 1; }

void change(cap_flag_t set, cap_flag_value_t value) {
  cap_t caps = cap_get_proc();
  const cap_value_t net_raw[] = {CAP_NET_RAW};
  ASSERT_EQ(cap_set_flag(caps, set, 1, net_raw, value), 0);
  ASSERT_EQ(cap_set_proc(caps), 0);
  cap_free(caps);
}

// errno of a refused raw ICMPv4 socket, 0 when the system grants one.
int raw_socket_refusal() {
  const int fd = ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
  if (fd < 0) return errno;
  ::close(fd);
  return 0;
}

class NetRawCapability : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!in_set(CAP_PERMITTED)) GTEST_SKIP() << "needs CAP_NET_RAW in the permitted set (run as root)";
    ASSERT_FALSE(testing::ping_sockets_granted()) << "run inside in_private_net --raw";
  }
};

TEST_F(NetRawCapability, StartUpLeavesItPermittedOnly) {
  on_own_thread([] {
    // What a file capability with the effective bit and a parent that passes it on would leave.
    change(CAP_INHERITABLE, CAP_SET);
    ASSERT_EQ(prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_RAISE, CAP_NET_RAW, 0, 0), 0);
    ASSERT_TRUE(net_raw_effective());

    platform::keep_net_raw_permitted_only();
    EXPECT_TRUE(in_set(CAP_PERMITTED));
    EXPECT_FALSE(in_set(CAP_EFFECTIVE));
    EXPECT_FALSE(in_set(CAP_INHERITABLE));
    EXPECT_FALSE(in_ambient_set());
    EXPECT_EQ(raw_socket_refusal(), EPERM);
  });
}

TEST_F(NetRawCapability, EffectiveOnlyInsideTheScope) {
  on_own_thread([] {
    platform::keep_net_raw_permitted_only();
    {
      const NetRawScope scope;
      EXPECT_TRUE(scope.raised());
      EXPECT_TRUE(net_raw_effective());
      EXPECT_EQ(raw_socket_refusal(), 0);
      errno = EACCES;  // what the call inside the scope left
    }
    EXPECT_EQ(errno, EACCES);
    EXPECT_FALSE(net_raw_effective());
    EXPECT_TRUE(in_set(CAP_PERMITTED));
    EXPECT_EQ(raw_socket_refusal(), EPERM);
  });
}

TEST_F(NetRawCapability, AScopeLeavesAnEffectiveCapabilityAsItFoundIt) {
  on_own_thread([] {
    ASSERT_TRUE(net_raw_effective());  // root that never lowered it
    {
      const NetRawScope scope;
      EXPECT_FALSE(scope.raised());
    }
    EXPECT_TRUE(net_raw_effective());
  });
}

TEST_F(NetRawCapability, RunningThreadsNeverSeeItRaised) {
  on_own_thread([] {
    platform::keep_net_raw_permitted_only();
    std::promise<void> raised;
    std::promise<bool> seen;
    std::thread other([&] {
      raised.get_future().wait();
      seen.set_value(net_raw_effective());
    });
    {
      const NetRawScope scope;
      EXPECT_TRUE(scope.raised());
      raised.set_value();
      EXPECT_FALSE(seen.get_future().get());
    }
    other.join();
  });
}

TEST_F(NetRawCapability, ProbesGiveFiguresAndLeaveItLowered) {
  on_own_thread([] {
    platform::keep_net_raw_permitted_only();
    for (const auto& result : testing::probe_concurrently({"127.0.0.1", "::1"})) {
      ASSERT_TRUE(result.ok()) << result.error();
      EXPECT_GE(result.value(), 0);
    }
    EXPECT_FALSE(net_raw_effective());
  });
}

TEST_F(NetRawCapability, WithoutItProbesFailWithTheSystemTextAndOneHint) {
  on_own_thread([] {
    change(CAP_EFFECTIVE, CAP_CLEAR);
    change(CAP_PERMITTED, CAP_CLEAR);
    ::testing::internal::CaptureStderr();
    const auto results = testing::probe_concurrently({"127.0.0.1", "::1", "127.0.0.1"});
    const std::string hint = ::testing::internal::GetCapturedStderr();
    for (const auto& result : results) {
      ASSERT_FALSE(result.ok());
      EXPECT_EQ(result.error(), "io error: Operation not permitted (os error 1)");
    }
    EXPECT_EQ(hint.rfind("quorvane: this user may open neither ping sockets nor raw ICMP sockets", 0), 0U) << hint;
    EXPECT_NE(hint.find("sudo setcap cap_net_raw+p /"), std::string::npos) << hint;
    EXPECT_NE(hint.find("net.ipv4.ping_group_range"), std::string::npos) << hint;

    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(testing::probe("127.0.0.1").ok());
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");  // once per process
  });
}

}  // namespace
}  // namespace quorvane::ping
