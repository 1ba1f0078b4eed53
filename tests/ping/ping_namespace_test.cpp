// Probes inside a private network namespace (made by in_private_net), once with ping sockets and
// once with raw sockets, with the kernel's echo replies switched off and a responder of this process
// answering instead: many probes of one slow host at once, and error reports instead of replies.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "net_settings.h"
#include "ping/echo_request.h"
#include "probe_runner.h"

namespace quorvane::ping {
namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<std::uint8_t>;

void put_u16(Bytes& bytes, std::size_t offset, std::uint16_t value) {
  bytes[offset] = static_cast<std::uint8_t>(value >> 8);
  bytes[offset + 1] = static_cast<std::uint8_t>(value & 0xFF);
}

// Stands in for the probed host while the kernel's own echo replies are off: answers every echo
// request that reaches loopback `delay` after its arrival, either with an echo reply or with a
// "communication administratively prohibited" report sent from `from`, quoting the request as a host
// does (its IP header and its first bytes).
class Responder {
 public:
  enum class Answer { echo_reply, error_report };

  Responder(Answer kind, const char* from, std::chrono::milliseconds delay) : answer_(kind), delay_(delay) {
    v6_ = std::strchr(from, ':') != nullptr;
    // A raw socket bound to an address hears only what is sent to it: one socket listens, one sends.
    for (int* fd : {&listener_, &sender_}) {
      *fd = v6_ ? socket(AF_INET6, SOCK_RAW, IPPROTO_ICMPV6) : socket(AF_INET, SOCK_RAW, IPPROTO_ICMP);
      if (*fd < 0) ADD_FAILURE() << "raw socket: " << std::strerror(errno);
    }
    const timeval tick{0, 2'000};
    setsockopt(listener_, SOL_SOCKET, SO_RCVTIMEO, &tick, sizeof tick);
    const int room = 8 << 20;  // every request of a burst
    setsockopt(listener_, SOL_SOCKET, SO_RCVBUFFORCE, &room, sizeof room);
    sockaddr_storage address{};
    socklen_t length = 0;
    if (v6_) {
      auto& a = reinterpret_cast<sockaddr_in6&>(address);
      a.sin6_family = AF_INET6;
      inet_pton(AF_INET6, from, &a.sin6_addr);
      length = sizeof a;
    } else {
      auto& a = reinterpret_cast<sockaddr_in&>(address);
      a.sin_family = AF_INET;
      inet_pton(AF_INET, from, &a.sin_addr);
      length = sizeof a;
    }
    if (bind(sender_, reinterpret_cast<sockaddr*>(&address), length) != 0) ADD_FAILURE() << "bind " << from;
    thread_ = std::thread([this] { answer(); });
  }
  ~Responder() {
    stop_ = true;
    thread_.join();
    close(listener_);
    close(sender_);
  }
  Responder(const Responder&) = delete;
  Responder& operator=(const Responder&) = delete;

  int answers_sent() const { return sent_; }

 private:
  struct Pending {
    Clock::time_point due;
    Bytes answer;
    sockaddr_storage to;
    socklen_t length;
  };

  void answer() {
    std::deque<Pending> pending;
    while (!stop_) {
      while (!pending.empty() && pending.front().due <= Clock::now()) {
        const Pending& next = pending.front();
        if (sendto(sender_, next.answer.data(), next.answer.size(), 0, reinterpret_cast<const sockaddr*>(&next.to),
                   next.length) > 0) {
          ++sent_;
        }
        pending.pop_front();
      }
      std::uint8_t packet[2048];
      Pending received{};
      received.length = sizeof received.to;
      const ssize_t size =
          recvfrom(listener_, packet, sizeof packet, 0, reinterpret_cast<sockaddr*>(&received.to), &received.length);
      if (size <= 0) continue;
      received.due = Clock::now() + delay_;
      received.answer = v6_ ? answer6(packet, static_cast<std::size_t>(size), received.to)
                            : answer4(packet, static_cast<std::size_t>(size));
      if (!received.answer.empty()) pending.push_back(std::move(received));
    }
  }

  // Echo reply: the request with type 0. Report, type 3 code 13: the 8-byte header, the request's
  // IPv4 header and the first 8 bytes of its echo.
  Bytes answer4(const std::uint8_t* packet, std::size_t size) const {
    const std::size_t header = (packet[0] & 0x0Fu) * 4u;
    if (size < header + 8 || packet[header] != 8) return {};
    Bytes answer;
    if (answer_ == Answer::echo_reply) {
      answer.assign(packet + header, packet + size);
      answer[0] = 0;
    } else {
      answer = {3, 13, 0, 0, 0, 0, 0, 0};
      answer.insert(answer.end(), packet, packet + header + 8);
    }
    put_u16(answer, 2, 0);
    put_u16(answer, 2, internet_checksum(answer));
    return answer;
  }

  // Echo reply: type 129. Report, type 1 code 1: the 8-byte header, the request's IPv6 header
  // (rebuilt: raw ICMPv6 sockets hand over only the message) and the request. The system fills in
  // the checksum.
  Bytes answer6(const std::uint8_t* message, std::size_t size, const sockaddr_storage& sender) const {
    if (size < 8 || message[0] != 128) return {};
    if (answer_ == Answer::echo_reply) {
      Bytes answer(message, message + size);
      answer[0] = 129;
      return answer;
    }
    Bytes answer{1, 1, 0, 0, 0, 0, 0, 0, 0x60, 0, 0, 0, 0, 0, 58, 64};
    put_u16(answer, 8 + 4, static_cast<std::uint16_t>(size));
    const auto& source = reinterpret_cast<const sockaddr_in6&>(sender).sin6_addr;
    answer.insert(answer.end(), source.s6_addr, source.s6_addr + 16);
    const in6_addr destination = IN6ADDR_LOOPBACK_INIT;
    answer.insert(answer.end(), destination.s6_addr, destination.s6_addr + 16);
    answer.insert(answer.end(), message, message + size);
    return answer;
  }

  Answer answer_;
  std::chrono::milliseconds delay_;
  bool v6_ = false;
  int listener_ = -1;
  int sender_ = -1;
  std::atomic<bool> stop_{false};
  std::atomic<int> sent_{0};
  std::thread thread_;
};

TEST(ErrorReport, FromTheProbedHostCompletesTheProbeAtItsArrival) {
  ASSERT_TRUE(testing::echo_replies_off());
  constexpr auto kDelay = std::chrono::milliseconds(150);
  for (const char* host : {"127.0.0.1", "::1"}) {
    const Responder reporter(Responder::Answer::error_report, host, kDelay);
    const auto start = Clock::now();
    const auto result = testing::probe(host);
    const auto wall = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    ASSERT_TRUE(result.ok()) << host << ": " << result.error();
    EXPECT_EQ(reporter.answers_sent(), 1) << host;
    // The report left the responder no sooner than the delay after the request, and the probe ended
    // on it, long before the time-out.
    EXPECT_GE(result.value(), kDelay.count()) << host;
    EXPECT_LE(result.value(), wall.count()) << host;
    EXPECT_LT(wall, std::chrono::milliseconds(1000)) << host;
  }
}

TEST(ErrorReport, FromARouterOnTheWayEndsInTheTimeout) {
  ASSERT_TRUE(testing::echo_replies_off());
  const Responder router(Responder::Answer::error_report, "127.0.0.2", std::chrono::milliseconds(0));
  const auto result = testing::probe("127.0.0.1");
  EXPECT_EQ(router.answers_sent(), 1);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "Request timeout for icmp_seq 0");
}

// The host answers 100 ms late, so every probe's socket is open when the 300 replies come in.
TEST(ConcurrentProbes, ThreeHundredOfOneHostAreAllAnswered) {
  ASSERT_TRUE(testing::echo_replies_off());
  const Responder host(Responder::Answer::echo_reply, "127.0.0.1", std::chrono::milliseconds(100));
  int timeouts = 0;
  for (int round = 0; round < 5; ++round) {
    for (const auto& result : testing::probe_concurrently(std::vector<std::string>(300, "127.0.0.1"))) {
      if (!result.ok()) {
        EXPECT_EQ(result.error(), "Request timeout for icmp_seq 0");
        ++timeouts;
      }
    }
  }
  EXPECT_EQ(timeouts, 0) << "of 1500 probes; answers sent " << host.answers_sent();
}

}  // namespace
}  // namespace quorvane::ping
