#pragma once
// Decoding of what an ICMP socket receives, as far as matching a reply to its request needs.
//
// IPv4 header (RFC 791), as raw sockets deliver it in front of the ICMP message:
//    0                   1                   2                   3
//    0 1 2 3 4 5 6 7 8 9 0 1 2 3 4 5 6 7 8 9 0 1 2 3 4 5 6 7 8 9 0 1
//   +-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+
//   |Version|  IHL  |Type of Service|          Total Length         |
//   +-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+
//   |  ... 16 more bytes, then options (IHL counts 32-bit words)    |
//
// Echo reply (ICMP type 0, ICMPv6 type 129): identifier at bytes 4-5, sequence number at 6-7.
// Any other type except the echo request is taken as an error report that quotes our request:
//   ICMP:   8-byte header, quoted IPv4 header (taken as 20 bytes), quoted echo -> id at 32, seq at 34
//   ICMPv6: 8-byte header, quoted IPv6 header (40 bytes),          quoted echo -> id at 52, seq at 54

#include <cstdint>
#include <span>

#include <asio/ip/address.hpp>

#include "common/result.h"

namespace quorvane::ping {

struct EchoMessage {
  asio::ip::address source;
  std::uint8_t type = 0;
  std::uint8_t code = 0;
  std::uint16_t identifier = 0;
  std::uint16_t sequence = 0;
};

// Data that begins with the IPv4 header; the ICMP message ends where its total length says.
Result<EchoMessage> decode_ipv4_datagram(std::span<const std::uint8_t> data, const asio::ip::address& source);
// Data that is the ICMP message itself (what an IPv4 ping socket delivers).
Result<EchoMessage> decode_icmp_message(std::span<const std::uint8_t> message,
                                        const asio::ip::address& source);
// Data that is the ICMPv6 message itself (what both ICMPv6 socket kinds deliver).
Result<EchoMessage> decode_icmpv6_message(std::span<const std::uint8_t> message,
                                          const asio::ip::address& source);
// An error report as a datagram socket's error queue hands it over: the report's type and code, the
// host that sent it, and the request it quotes from its ICMP or ICMPv6 header on (identifier at
// bytes 4-5, sequence number at 6-7), the same fields the two decoders above read from a report.
Result<EchoMessage> decode_queued_report(std::uint8_t type, std::uint8_t code,
                                         std::span<const std::uint8_t> quoted_request,
                                         const asio::ip::address& reporter);

}  // namespace quorvane::ping
