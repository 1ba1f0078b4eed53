/*
 * Tests how hand_over_datagram matches an incoming ICMP or ICMPv6 datagram to a ReplyTable entry.
 * Each case inserts the key (peer, 0x1234, 0), hands over one datagram, and expects the entry to
 * be completed and gone only when type, identifier, sequence and source all fit. Datagrams are
 * built by hand, some behind an IPv4 header, and a ping-socket case maps the system's identifier
 * back through an IdentifierAlias. A second test checks that a key can be inserted only once and
 * that close_all closes open slots and empties the table.
 */
#include "ping/echo_receiver.h"

#include <vector>

#include <asio/io_context.hpp>
#include <gtest/gtest.h>

#include "ping/echo_request.h"

namespace quorvane::ping {
namespace {

using Bytes = std::vector<std::uint8_t>;

const asio::ip::address kPeer = asio::ip::make_address("127.0.0.1");
const asio::ip::address kPeer6 = asio::ip::make_address("::1");
constexpr std::uint16_t kIdentifier = 0x1234;

// Builds a 40-byte ICMP message with the given type, zero code and checksum, and a big-endian
// identifier and sequence; echo(0, 0x1234, 7) starts 00 00 00 00 12 34 00 07.
Bytes echo(std::uint8_t type, std::uint16_t identifier, std::uint16_t sequence) {
  Bytes message{type,
                0,
                0,
                0,
                static_cast<std::uint8_t>(identifier >> 8),
                static_cast<std::uint8_t>(identifier & 0xFF),
                static_cast<std::uint8_t>(sequence >> 8),
                static_cast<std::uint8_t>(sequence & 0xFF)};
  message.resize(40, 0);
  return message;
}

Bytes with_ipv4_header(const Bytes& message) {
  // The header has IHL 5, so the total length is 20 plus the message; for a 40-byte echo that is
  // 60.
  const std::size_t total = 20 + message.size();
  Bytes datagram{0x45,
                 0,
                 static_cast<std::uint8_t>(total >> 8),
                 static_cast<std::uint8_t>(total & 0xFF),
                 0,
                 0,
                 0,
                 0,
                 64,
                 1,
                 0,
                 0,
                 127,
                 0,
                 0,
                 1,
                 127,
                 0,
                 0,
                 1};
  datagram.insert(datagram.end(), message.begin(), message.end());
  return datagram;
}

// An error report whose quote holds the request with our identifier and sequence number 0.
Bytes ipv4_error_report() {
  Bytes report{0x03, 0x01, 0, 0, 0, 0, 0, 0};
  const Bytes quoted = with_ipv4_header(echo(8, kIdentifier, 0));
  // Keeps only the 20-byte quoted header and the echo's first 8 bytes, 28 quoted bytes, which
  // makes a 36-byte report.
  report.insert(report.end(), quoted.begin(), quoted.begin() + 28);
  return report;
}

Bytes ipv6_error_report() {
  Bytes report{0x01, 0x03, 0, 0, 0, 0, 0, 0};
  // Forty zero bytes stand in for the quoted IPv6 header between the 8-byte report header and the
  // quoted request header, 56 bytes in all.
  report.resize(48, 0);
  const Bytes quoted = echo(128, kIdentifier, 0);
  report.insert(report.end(), quoted.begin(), quoted.begin() + 8);
  return report;
}

struct Case {
  const char* name;
  Bytes data;
  asio::ip::address source;
  // Tells hand_over_datagram whether an IPv4 header comes before the ICMP message; the last case
  // sets it false on a datagram that has one, so the header is read as the message.
  bool ipv4_header_included;
  // Maps the identifier a ping socket put on the wire back to the probe's own; without it the
  // rewritten reply matches no entry.
  std::optional<IdentifierAlias> alias;
  bool completes;
};

// The probe awaits (peer, 0x1234, 0); only a message from the peer that carries both may complete it.
TEST(HandOverDatagram, CompletesOnlyTheAwaitedEntry) {
  const Case cases[] = {
      {"raw socket echo reply", with_ipv4_header(echo(0, kIdentifier, 0)), kPeer, true, {}, true},
      {"ping socket echo reply, identifier rewritten by the system", echo(0, 0x0BEE, 0), kPeer, false,
       IdentifierAlias{0x0BEE, kIdentifier}, true},
      {"error report from the peer quoting the request",
       with_ipv4_header(ipv4_error_report()),
       kPeer,
       true,
       {},
       true},
      {"ICMPv6 echo reply", echo(129, kIdentifier, 0), kPeer6, false, {}, true},
      {"ICMPv6 error report from the peer quoting the request", ipv6_error_report(), kPeer6, false, {}, true},
      {"our own request seen by the raw socket",
       with_ipv4_header(echo(8, kIdentifier, 0)),
       kPeer,
       true,
       {},
       false},
      {"our own ICMPv6 request", echo(128, kIdentifier, 0), kPeer6, false, {}, false},
      {"wrong identifier", with_ipv4_header(echo(0, 0x1235, 0)), kPeer, true, {}, false},
      {"wrong sequence number", with_ipv4_header(echo(0, kIdentifier, 1)), kPeer, true, {}, false},
      {"another address of the same host",
       with_ipv4_header(echo(0, kIdentifier, 0)),
       asio::ip::make_address("127.0.0.2"),
       true,
       {},
       false},
      {"error report from a router on the way",
       with_ipv4_header(ipv4_error_report()),
       asio::ip::make_address("127.0.0.9"),
       true,
       {},
       false},
      {"ping socket reply without the alias", echo(0, 0x0BEE, 0), kPeer, false, {}, false},
      {"too short", with_ipv4_header(Bytes{0, 0, 0, 0, 0x12, 0x34, 0}), kPeer, true, {}, false},
      {"IPv4 header read as the ICMP message",
       with_ipv4_header(echo(0, kIdentifier, 0)),
       kPeer,
       false,
       {},
       false},
  };
  asio::io_context io;
  const auto read_at = std::chrono::steady_clock::time_point(std::chrono::seconds(5));
  // Every datagram carries the same times, so a completed reply must hold them unchanged.
  const ArrivalTimes times{std::chrono::seconds(1'700'000'005), {read_at, std::chrono::seconds(1'700'000'005), read_at}};
  for (const auto& c : cases) {
    ReplyTable table(io.get_executor());
    const ReplyKey key{c.source.is_v4() ? kPeer : kPeer6, kIdentifier, 0};
    auto slot = table.insert(key);
    ASSERT_TRUE(slot.ok());
    EXPECT_EQ(hand_over_datagram(table, {c.data, c.source, times}, c.ipv4_header_included, c.alias),
              c.completes)
        << c.name;
    // A completed entry has already left the table, so take finds nothing; an entry that was not
    // completed is still there.
    EXPECT_EQ(table.take(key) == nullptr, c.completes) << c.name << ": entry should stay until completed";
    // The slot outlives its table entry, so the reply is read through the slot.
    const auto& reply = slot.value()->reply();
    ASSERT_EQ(reply.has_value(), c.completes) << c.name;
    if (reply) {
      EXPECT_EQ(reply->times.arrival, times.arrival) << c.name;
      EXPECT_EQ(reply->times.read_after_receive.before, read_at) << c.name;
      EXPECT_EQ(reply->message.identifier, kIdentifier) << c.name;
    }
  }
}

TEST(ReplyTable, OneEntryPerKeyAndClosedSlotsOnShutdown) {
  asio::io_context io;
  ReplyTable table(io.get_executor());
  const ReplyKey key{kPeer, kIdentifier, 0};
  auto slot = table.insert(key);
  ASSERT_TRUE(slot.ok());
  // A second insert of an equal key fails with this text.
  const auto second = table.insert(key);
  ASSERT_FALSE(second.ok());
  EXPECT_EQ(second.error(), "Multiple identical request");
  // close_all closes the slot that is still open and drops its entry, so take then finds nothing.
  table.close_all();
  EXPECT_FALSE(slot.value()->is_open());
  EXPECT_EQ(table.take(key), nullptr);
}

}  // namespace
}  // namespace quorvane::ping
