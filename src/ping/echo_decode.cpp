/*
 * Takes the source, type, code, identifier and sequence number out of received ICMP and ICMPv6
 * data. The raw IPv4 path strips the IP header and then decodes the bare ICMP message. Both
 * families share one routine that differs only in its EchoLayout numbers. A queued report arrives
 * already split, so only its quoted request is read.
 */
#include "ping/echo_decode.h"

#include <algorithm>
#include <string>

namespace quorvane::ping {
namespace {

constexpr std::size_t kIpv4HeaderSize = 20;
constexpr std::uint8_t kIcmpEchoReply = 0;
constexpr std::uint8_t kIcmpEchoRequest = 8;
constexpr std::uint8_t kIcmpv6EchoRequest = 128;
constexpr std::uint8_t kIcmpv6EchoReply = 129;

// Big-endian. Callers check that offset + 1 is in range.
std::uint16_t read_u16(std::span<const std::uint8_t> bytes, std::size_t offset) {
  return static_cast<std::uint16_t>(bytes[offset] << 8 | bytes[offset + 1]);
}

Failure too_short(const char* what, std::size_t found, std::size_t needed) {
  return fail(std::string("malformed packet: ") + what + " too short: " + std::to_string(found) + " bytes, " +
              std::to_string(needed) + " needed");
}

struct EchoLayout {
  std::uint8_t echo_request;
  std::uint8_t echo_reply;
  std::size_t quoted_echo_offset;  // where an error report's quoted request begins
  const char* name;
};

constexpr EchoLayout kIcmp{kIcmpEchoRequest, kIcmpEchoReply, 8 + 20, "ICMP message"};
constexpr EchoLayout kIcmpv6{kIcmpv6EchoRequest, kIcmpv6EchoReply, 8 + 40, "ICMPv6 message"};

Result<EchoMessage> decode_message(std::span<const std::uint8_t> message, const asio::ip::address& source,
                                   const EchoLayout& layout) {
  if (message.size() < 4) return too_short(layout.name, message.size(), 4);
  EchoMessage decoded{source, message[0], message[1], 0, 0};
  // An echo request of the layout's family is refused with its own text rather than matched.
  if (decoded.type == layout.echo_request) return fail("Echo Request packet.");
  // Any other type is read as a report. Its echo fields are taken from the quoted request, past
  // the report's header and the quoted IP header.
  const std::size_t echo = decoded.type == layout.echo_reply ? 0 : layout.quoted_echo_offset;
  // Example: a 20-byte ICMP report needs 8 + 20 + 8 = 36 bytes and fails with "20 bytes, 36
  // needed".
  if (message.size() < echo + 8) return too_short(layout.name, message.size(), echo + 8);
  decoded.identifier = read_u16(message, echo + 4);
  decoded.sequence = read_u16(message, echo + 6);
  return decoded;
}

}  // namespace

Result<EchoMessage> decode_ipv4_datagram(std::span<const std::uint8_t> data,
                                         const asio::ip::address& source) {
  if (data.size() < kIpv4HeaderSize) return fail("malformed packet: no IPv4 packet");
  // IHL counts 32-bit words. A value below 5 is still read as 20 bytes, and 15 gives 60.
  const std::size_t header_size = std::max<std::size_t>(kIpv4HeaderSize, std::size_t{data[0] & 0x0Fu} * 4);
  // The total length is clipped to what arrived. Example: 84 bytes with IHL 5 and a total length
  // of 84 leave a 64-byte ICMP message at offset 20.
  const std::size_t end = std::min<std::size_t>(read_u16(data, 2), data.size());
  if (header_size >= end) return fail("malformed packet: no ICMP message");
  return decode_icmp_message(data.subspan(header_size, end - header_size), source);
}

Result<EchoMessage> decode_icmp_message(std::span<const std::uint8_t> message,
                                        const asio::ip::address& source) {
  return decode_message(message, source, kIcmp);
}

Result<EchoMessage> decode_icmpv6_message(std::span<const std::uint8_t> message,
                                          const asio::ip::address& source) {
  return decode_message(message, source, kIcmpv6);
}

Result<EchoMessage> decode_queued_report(std::uint8_t type, std::uint8_t code,
                                         std::span<const std::uint8_t> quoted_request,
                                         const asio::ip::address& reporter) {
  if (quoted_request.size() < 8) return too_short("quoted request", quoted_request.size(), 8);
  return EchoMessage{reporter, type, code, read_u16(quoted_request, 4), read_u16(quoted_request, 6)};
}

}  // namespace quorvane::ping
