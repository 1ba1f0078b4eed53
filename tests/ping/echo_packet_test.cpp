/*
 * Checks the ICMP echo codec. EchoRequest must produce exact 40-byte IPv4 and ICMPv6 requests
 * whose IPv4 checksum verifies. The decoders must read type, code, identifier and sequence from
 * raw IPv4 datagrams, bare ICMP messages, ICMPv6 messages and error reports that quote a request,
 * and must refuse echo requests and data that is cut short. The helpers build every byte string by
 * hand, so each expected length and error text follows from byte counts traced in the cases.
 */
#include <vector>

#include <gtest/gtest.h>

#include "ping/echo_decode.h"
#include "ping/echo_request.h"

namespace quorvane::ping {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Pads an 8-byte ICMP header with zeros to the 40 bytes an EchoRequest holds; a longer input would
// be cut to 40.
Bytes with_zero_payload(Bytes header) {
  header.resize(40, 0);
  return header;
}

// Copies the request's bytes into a vector so EXPECT_EQ can compare and print whole byte strings.
Bytes bytes_of(const EchoRequest& request) { return Bytes(request.bytes().begin(), request.bytes().end()); }

TEST(EchoRequest, ExactBytesForIdentifier0x1234) {
  // IPv4 checksum: 0x0800 + 0x1234 = 0x1A34, and its ones' complement is 0xE5CB; the zero payload
  // adds nothing. The ICMPv6 request is expected with its checksum field left at zero.
  EXPECT_EQ(bytes_of(EchoRequest(IcmpFamily::v4, 0x1234, 0)),
            with_zero_payload({0x08, 0x00, 0xE5, 0xCB, 0x12, 0x34, 0x00, 0x00}));
  EXPECT_EQ(bytes_of(EchoRequest(IcmpFamily::v6, 0x1234, 0)),
            with_zero_payload({0x80, 0x00, 0x00, 0x00, 0x12, 0x34, 0x00, 0x00}));
}

TEST(EchoRequest, Ipv4ChecksumVerifiesForEveryIdentifier) {
  // A receiver's sum over the whole message, checksum included, must come out as 0; this covers the
  // carry folding (0xF7FF and above overflow 16 bits) and the all-ones sum.
  for (unsigned identifier = 0; identifier <= 0xFFFF; ++identifier) {
    // With sequence 0 and a zero payload, the identifier is the only word that changes the sum.
    const EchoRequest request(IcmpFamily::v4, static_cast<std::uint16_t>(identifier), 0);
    // ASSERT stops at the first identifier that fails rather than reporting up to 65536 failures,
    // and the streamed value names that identifier.
    ASSERT_EQ(internet_checksum(request.bytes()), 0) << identifier;
  }
  // The lone byte 0x01 becomes the word 0x0100, and its complement is 0xFEFF.
  EXPECT_EQ(internet_checksum(Bytes{0x01}), 0xFEFF);  // an odd byte counts as the high half of a word
}

// ---- decoding ------------------------------------------------------------------------------------

const asio::ip::address kPeer = asio::ip::make_address("192.0.2.1");
const asio::ip::address kPeer6 = asio::ip::make_address("2001:db8::1");

// A 20-byte IPv4 header without options whose total length covers `payload_size` more bytes.
Bytes ipv4_header(std::size_t payload_size, std::uint8_t ihl = 5) {
  // Total length counts the ihl*4 header bytes plus the payload; with ihl 7 and a 40-byte payload
  // it is 28 + 40 = 68, written big-endian into bytes 2 and 3.
  const std::size_t total = ihl * 4u + payload_size;
  // Version 4 sits in the high nibble of the first byte with ihl below it, byte 9 holds protocol 1
  // (ICMP), and the two addresses close the header.
  Bytes header{static_cast<std::uint8_t>(0x40 | ihl),
               0,
               static_cast<std::uint8_t>(total >> 8),
               static_cast<std::uint8_t>(total & 0xFF),
               0,
               0,
               0x40,
               0,
               64,
               1,
               0,
               0,
               192,
               0,
               2,
               1,
               192,
               0,
               2,
               99};
  // Each ihl step above 5 adds 4 option bytes of 0x01; with ihl 5 this resize changes nothing.
  header.resize(ihl * 4u, 0x01);  // options, if any
  return header;
}

// Cuts the bytes to count, or zero-pads them when count is larger.
Bytes first(Bytes bytes, std::size_t count) {
  bytes.resize(count);
  return bytes;
}

Bytes concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// An echo reply with identifier 0x1234 and sequence 7 and a zero checksum; every accepted decode
// below must give back these two values.
const Bytes kEchoReply = with_zero_payload({0x00, 0x00, 0x00, 0x00, 0x12, 0x34, 0x00, 0x07});
const Bytes kEcho6Reply = with_zero_payload({0x81, 0x00, 0x00, 0x00, 0x12, 0x34, 0x00, 0x07});

// Destination unreachable, port unreachable: 8-byte header, the quoted 20-byte IPv4 header, the
// first 8 bytes of the quoted request.
const Bytes kUnreachable = concat(concat({0x03, 0x03, 0, 0, 0, 0, 0, 0}, ipv4_header(8)),
                                  {0x08, 0x00, 0xE5, 0xCB, 0x12, 0x34, 0x00, 0x07});
// ICMPv6 destination unreachable (type 1, code 3): header, quoted 40-byte IPv6 header, quoted request.
const Bytes kUnreachable6 = [] {
  Bytes report{0x01, 0x03, 0, 0, 0, 0, 0, 0};
  // Forty filler bytes of 0x60 take the place of the quoted IPv6 header, then the first 8 bytes of
  // the quoted request follow, 56 bytes in all.
  report.resize(8 + 40, 0x60);
  return concat(report, {0x80, 0x00, 0x00, 0x00, 0x12, 0x34, 0x00, 0x07});
}();

// The identifier and sequence may come from the reply's own header or from the request quoted
// inside an error report; the type and code checked are those of the outer message.
TEST(DecodeEcho, ReadsIdentifierAndSequenceWhereEachTypeKeepsThem) {
  struct Case {
    const char* name;
    Result<EchoMessage> decoded;
    std::uint8_t type;
    std::uint8_t code;
  };
  // ipv4_header(36) sizes the datagram to kUnreachable's 8 + 20 + 8 bytes. The "bytes past" case
  // declares only 8 bytes of payload, so the decoder reads just the echo header and drops the
  // trailing 0xFF bytes.
  const Case cases[] = {
      {"raw IPv4 echo reply", decode_ipv4_datagram(concat(ipv4_header(40), kEchoReply), kPeer), 0, 0},
      {"IPv4 header with options", decode_ipv4_datagram(concat(ipv4_header(40, 7), kEchoReply), kPeer), 0, 0},
      {"bytes past the total length ignored",
       decode_ipv4_datagram(concat(concat(ipv4_header(8), first(kEchoReply, 8)), {0xFF, 0xFF, 0xFF}), kPeer),
       0, 0},
      {"ping socket echo reply (no IPv4 header)", decode_icmp_message(kEchoReply, kPeer), 0, 0},
      {"IPv4 error report quoting the request",
       decode_ipv4_datagram(concat(ipv4_header(36), kUnreachable), kPeer), 3, 3},
      {"ICMPv6 echo reply", decode_icmpv6_message(kEcho6Reply, kPeer6), 129, 0},
      {"ICMPv6 error report quoting the request", decode_icmpv6_message(kUnreachable6, kPeer6), 1, 3},
  };
  // Asserting ok() first keeps value() from being read from a failed result.
  for (const auto& [name, decoded, type, code] : cases) {
    ASSERT_TRUE(decoded.ok()) << name << ": " << decoded.error();
    EXPECT_EQ(decoded.value().type, type) << name;
    EXPECT_EQ(decoded.value().code, code) << name;
    EXPECT_EQ(decoded.value().identifier, 0x1234) << name;
    EXPECT_EQ(decoded.value().sequence, 7) << name;
  }
  // The source in the decoded message is the address passed to the decoder.
  EXPECT_EQ(decode_icmp_message(kEchoReply, kPeer).value().source, kPeer);
}

// Each length case pins the count in the error text: 4 bytes for any ICMP message, 8 for an echo,
// and 8 + 20 + 8 = 36 for an IPv4 error report or 8 + 40 + 8 = 56 for an ICMPv6 one.
TEST(DecodeEcho, RefusesRequestsAndShortOrBrokenData) {
  const Bytes request = with_zero_payload({0x08, 0x00, 0xE5, 0xCB, 0x12, 0x34, 0x00, 0x00});
  const Bytes request6 = with_zero_payload({0x80, 0x00, 0x00, 0x00, 0x12, 0x34, 0x00, 0x00});
  struct Case {
    const char* name;
    Result<EchoMessage> decoded;
    const char* text;
  };
  // ipv4_header(0) declares a total length of 20, so the datagram ends with its header and the
  // reply after it is never read. With ihl 15 the header would need 60 bytes, but only 40 are
  // given.
  const Case cases[] = {
      {"our own request on a raw socket", decode_ipv4_datagram(concat(ipv4_header(40), request), kPeer),
       "Echo Request packet."},
      {"ICMPv6 echo request", decode_icmpv6_message(request6, kPeer6), "Echo Request packet."},
      {"fewer than 20 bytes", decode_ipv4_datagram(Bytes(19, 0x45), kPeer),
       "malformed packet: no IPv4 packet"},
      {"total length ends inside the header", decode_ipv4_datagram(concat(ipv4_header(0), kEchoReply), kPeer),
       "malformed packet: no ICMP message"},
      {"options run past the data", decode_ipv4_datagram(first(ipv4_header(0, 15), 40), kPeer),
       "malformed packet: no ICMP message"},
      {"ICMP message of 3 bytes", decode_ipv4_datagram(concat(ipv4_header(3), {0, 0, 0}), kPeer),
       "malformed packet: ICMP message too short: 3 bytes, 4 needed"},
      {"echo reply cut by the total length", decode_ipv4_datagram(concat(ipv4_header(7), kEchoReply), kPeer),
       "malformed packet: ICMP message too short: 7 bytes, 8 needed"},
      {"error report without the whole quote", decode_icmp_message(first(kUnreachable, 35), kPeer),
       "malformed packet: ICMP message too short: 35 bytes, 36 needed"},
      {"ICMPv6 message of 3 bytes", decode_icmpv6_message(Bytes{0x81, 0, 0}, kPeer6),
       "malformed packet: ICMPv6 message too short: 3 bytes, 4 needed"},
      {"ICMPv6 echo reply of 7 bytes", decode_icmpv6_message(first(kEcho6Reply, 7), kPeer6),
       "malformed packet: ICMPv6 message too short: 7 bytes, 8 needed"},
      {"ICMPv6 error report without the whole quote", decode_icmpv6_message(first(kUnreachable6, 55), kPeer6),
       "malformed packet: ICMPv6 message too short: 55 bytes, 56 needed"},
  };
  for (const auto& [name, decoded, text] : cases) {
    ASSERT_FALSE(decoded.ok()) << name;
    EXPECT_EQ(decoded.error(), text) << name;
  }
}

}  // namespace
}  // namespace quorvane::ping
