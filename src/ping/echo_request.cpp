/*
 * Builds the 40-byte echo request in a zeroed array. The constructor sets the type byte and writes
 * the identifier and sequence big-endian at offsets 4 and 6. For ICMP only, it then sums the whole
 * array, with the checksum field still zero, and stores the result at offset 2.
 */
#include "ping/echo_request.h"

namespace quorvane::ping {
namespace {

constexpr std::uint8_t kIcmpEchoRequest = 8;
constexpr std::uint8_t kIcmpv6EchoRequest = 128;

}  // namespace

std::uint16_t internet_checksum(std::span<const std::uint8_t> bytes) {
  std::uint32_t sum = 0;
  std::size_t i = 0;
  for (; i + 1 < bytes.size(); i += 2) sum += static_cast<std::uint32_t>(bytes[i] << 8 | bytes[i + 1]);
  // An odd last byte counts as the high byte of a zero-padded word, e.g. a lone 0x12 adds 0x1200.
  if (i < bytes.size()) sum += static_cast<std::uint32_t>(bytes[i] << 8);
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<std::uint16_t>(~sum);
}

EchoRequest::EchoRequest(IcmpFamily family, std::uint16_t identifier, std::uint16_t sequence) {
  bytes_[0] = family == IcmpFamily::v4 ? kIcmpEchoRequest : kIcmpv6EchoRequest;
  write_u16(4, identifier);
  write_u16(6, sequence);
  if (family == IcmpFamily::v4) write_u16(2, internet_checksum(bytes_));
}

void EchoRequest::write_u16(std::size_t offset, std::uint16_t value) {
  bytes_[offset] = static_cast<std::uint8_t>(value >> 8);
  bytes_[offset + 1] = static_cast<std::uint8_t>(value & 0xFF);
}

std::uint16_t EchoRequest::read_u16(std::size_t offset) const {
  return static_cast<std::uint16_t>(bytes_[offset] << 8 | bytes_[offset + 1]);
}

}  // namespace quorvane::ping
