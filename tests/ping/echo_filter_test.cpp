// The raw socket's filter program, run by the kernel: attached to one end of a datagram socket pair,
// it decides which of the crafted messages sent through the other end come out.

#include "platform/echo_filter.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

namespace quorvane::platform {
namespace {

using Bytes = std::vector<std::uint8_t>;
// The identifier each filter is built for; the cases use 0x1235 and 0x4321 as the identifiers of
// other probes.
constexpr std::uint16_t kIdentifier = 0x1234;

// An ICMP echo message: type, zero code and checksum, the identifier in bytes 4 and 5 high byte
// first (0x1234 gives 0x12, 0x34), a zero sequence, then zero padding to 40 bytes.
Bytes echo(std::uint8_t type, std::uint16_t identifier) {
  Bytes message{type, 0, 0, 0, static_cast<std::uint8_t>(identifier >> 8), static_cast<std::uint8_t>(identifier), 0, 0};
  message.resize(40, 0);
  return message;
}

// An IPv4 packet around the message, with `option_words` words of options.
Bytes ipv4(const Bytes& message, std::uint8_t option_words = 0) {
  // The header bytes are all 0x01, so only the first byte carries meaning. 0x45 plus option_words
  // gives version 4 and a header of 5 + option_words words, so 3 option words make 0x48 and a
  // 32-byte header the filter must skip.
  Bytes packet(20 + option_words * 4u, 0x01);
  packet[0] = static_cast<std::uint8_t>(0x45 + option_words);
  packet.insert(packet.end(), message.begin(), message.end());
  return packet;
}

// An error report quoting our request: 8-byte header, quoted 20-byte IPv4 header (or 40-byte IPv6
// header), the first 8 bytes of the request.
Bytes report(std::uint8_t type, std::size_t quoted_header, std::uint8_t request_type, std::uint16_t identifier) {
  // The quoted identifier ends up at message offsets 8 + quoted_header + 4 and the byte after.
  // That is 32 and 33 behind a 20-byte IPv4 quote, and 52 and 53 behind a 40-byte IPv6 quote.
  Bytes message{type, 0, 0, 0, 0, 0, 0, 0};
  // resize fills the quoted header with 0x45, so a quoted IPv4 header reads as version 4 with a
  // 20-byte length.
  message.resize(8 + quoted_header, 0x45);
  const Bytes request = echo(request_type, identifier);
  message.insert(message.end(), request.begin(), request.begin() + 8);
  return message;
}

// Truncates to count bytes. first(ipv4(report(...)), 20 + 33) keeps message bytes 0 to 32, so the
// quoted identifier loses its low byte at offset 33. 20 + 5 on an echo reply keeps only the
// identifier's high byte.
Bytes first(Bytes bytes, std::size_t count) {
  bytes.resize(count);
  return bytes;
}

struct Case {
  const char* name;
  Bytes data;
  bool passes;
};

// Builds the filter for frame and kIdentifier and attaches it to the receiving end of a Unix
// datagram socket pair. Each case is sent on the other end and read back without blocking, so a
// dropped message shows as a failed recv rather than a hang. A message that passes must come out
// at full size, so the filter may not cut it short.
void expect_filtered(EchoFrame frame, const std::vector<Case>& cases) {
  int pair[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_DGRAM, 0, pair), 0);
  const auto program = echo_filter(frame, kIdentifier);
  const auto attached = attach_filter(pair[1], program);
  ASSERT_TRUE(attached.ok()) << attached.error();
  for (const auto& [name, data, passes] : cases) {
    // The send must take the whole message; otherwise the case would test a shorter message than
    // the one named.
    ASSERT_EQ(send(pair[0], data.data(), data.size(), 0), static_cast<ssize_t>(data.size())) << name;
    std::uint8_t received[256];
    // A dropped datagram leaves nothing queued, and one that passes is consumed here, so no case
    // can see another case's message.
    const ssize_t size = recv(pair[1], received, sizeof received, MSG_DONTWAIT);
    EXPECT_EQ(size >= 0, passes) << name;
    if (size >= 0) {
      EXPECT_EQ(static_cast<std::size_t>(size), data.size()) << name << ": passed whole";
    }
  }
  close(pair[0]);
  close(pair[1]);
}

// With the whole IPv4 packet in front of the filter, two kinds of message may pass. One is an echo
// reply (type 0) carrying kIdentifier in its own header. The other is a destination unreachable
// (3) or time exceeded (11) report quoting an echo request (8) with kIdentifier. The report(0,
// ...) case is an echo reply whose own identifier bytes are zero while its quoted part holds
// kIdentifier, so the filter must read the identifier at the place its type dictates.
TEST(EchoFilter, Ipv4PassesOnlyWhatCarriesTheIdentifier) {
  expect_filtered(EchoFrame::ipv4_packet,
                  {
                      {"echo reply", ipv4(echo(0, kIdentifier)), true},
                      {"echo reply behind IPv4 options", ipv4(echo(0, kIdentifier), 3), true},
                      {"echo reply of another probe", ipv4(echo(0, 0x1235)), false},
                      {"echo reply whose identifier is another's quoted one", ipv4(report(0, 20, 8, kIdentifier)),
                       false},
                      {"our own echo request", ipv4(echo(8, kIdentifier)), false},
                      {"unreachable quoting our request", ipv4(report(3, 20, 8, kIdentifier)), true},
                      {"time exceeded quoting our request", ipv4(report(11, 20, 8, kIdentifier)), true},
                      {"unreachable quoting another request", ipv4(report(3, 20, 8, 0x4321)), false},
                      {"report cut before the quoted identifier", first(ipv4(report(3, 20, 8, kIdentifier)), 20 + 33),
                       false},
                      {"echo reply cut before its identifier", first(ipv4(echo(0, kIdentifier)), 20 + 5), false},
                  });
}

// Here the filter sees the ICMPv6 message alone, with no IP header. Echo reply is type 129 and
// request 128, and unreachable (1) and packet too big (2) reports quote a 40-byte IPv6 header. An
// IPv4 packet fed to this filter starts with 0x45, which is not an accepted ICMPv6 type, so it
// must be dropped.
TEST(EchoFilter, Icmpv6PassesOnlyWhatCarriesTheIdentifier) {
  expect_filtered(EchoFrame::icmpv6_message,
                  {
                      {"echo reply", echo(129, kIdentifier), true},
                      {"echo reply of another probe", echo(129, 0x1235), false},
                      {"our own echo request", echo(128, kIdentifier), false},
                      {"unreachable quoting our request", report(1, 40, 128, kIdentifier), true},
                      {"packet too big quoting our request", report(2, 40, 128, kIdentifier), true},
                      {"unreachable quoting another request", report(1, 40, 128, 0x4321), false},
                      {"an IPv4 reply read as ICMPv6", ipv4(echo(0, kIdentifier)), false},
                  });
}

}  // namespace
}  // namespace quorvane::platform
