#pragma once
// The 40-byte echo request of a probe: an ICMP echo (RFC 792) or an ICMPv6 echo (RFC 4443, 4.1).
//
//    0                   1                   2                   3
//    0 1 2 3 4 5 6 7 8 9 0 1 2 3 4 5 6 7 8 9 0 1 2 3 4 5 6 7 8 9 0 1
//   +-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+
//   |     Type      |     Code      |          Checksum             |
//   +-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+
//   |           Identifier          |        Sequence Number        |
//   +-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+-+
//   |     Data (32 zero bytes) ...
//   +-+-+-+-+-
//
// Type 8 for ICMP, 128 for ICMPv6; code 0. The ICMP checksum is the Internet checksum (RFC 1071) of
// the message; the ICMPv6 checksum covers a pseudo-header the system knows, so it is left 0 and the
// system's ICMPv6 layer fills it in (RFC 3542, 3.1).

#include <array>
#include <cstdint>
#include <span>

namespace quorvane::ping {

enum class IcmpFamily { v4, v6 };

// One's complement of the one's-complement sum of the big-endian 16-bit words (RFC 1071).
std::uint16_t internet_checksum(std::span<const std::uint8_t> bytes);

class EchoRequest {
 public:
  static constexpr std::size_t kHeaderSize = 8;
  static constexpr std::size_t kPayloadSize = 32;
  static constexpr std::size_t kSize = kHeaderSize + kPayloadSize;

  EchoRequest(IcmpFamily family, std::uint16_t identifier, std::uint16_t sequence);

  std::span<const std::uint8_t, kSize> bytes() const { return bytes_; }
  std::uint16_t identifier() const { return read_u16(4); }
  std::uint16_t sequence() const { return read_u16(6); }

 private:
  void write_u16(std::size_t offset, std::uint16_t value);
  std::uint16_t read_u16(std::size_t offset) const;

  std::array<std::uint8_t, kSize> bytes_{};
};

}  // namespace quorvane::ping
