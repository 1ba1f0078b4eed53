/*
 * Formats an IP address as text: IPv4 as dotted decimal, IPv6 in the compressed form described
 * below, and an IPv4-mapped IPv6 address as "::ffff:" followed by its last four bytes in dotted
 * form.
 */
#include <array>
#include <cstdio>

#include "getjsonlist/record_json.h"

namespace quorvane {
namespace {

std::string dotted_decimal(const unsigned char* bytes) {
  std::string text;
  for (int i = 0; i < 4; ++i) {
    if (i > 0) text += '.';
    text += std::to_string(bytes[i]);
  }
  return text;
}

// RFC 5952: lower-case groups without leading zeros; the longest run of two or more zero groups (the
// first of equals) becomes "::".
std::string ipv6_text(const asio::ip::address_v6::bytes_type& bytes) {
  std::array<unsigned, 8> groups{};
  // Each group joins two bytes big-endian, so bytes 0x20 and 0x01 make group 0x2001.
  for (std::size_t i = 0; i < 8; ++i) groups[i] = (unsigned{bytes[2 * i]} << 8) | bytes[2 * i + 1];

  const bool mapped = groups[0] == 0 && groups[1] == 0 && groups[2] == 0 && groups[3] == 0 &&
                      groups[4] == 0 && groups[5] == 0xFFFF;
  if (mapped) return "::ffff:" + dotted_decimal(bytes.data() + 12);

  std::size_t best_start = 8, best_length = 0;
  for (std::size_t i = 0; i < 8;) {
    if (groups[i] != 0) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < 8 && groups[end] == 0) ++end;
    // Strictly greater, so of two equal runs the first one stays: 1:0:0:2:0:0:3:4 becomes
    // "1::2:0:0:3:4".
    if (end - i >= 2 && end - i > best_length) best_start = i, best_length = end - i;
    i = end;
  }

  std::string text;
  for (std::size_t i = 0; i < 8; ++i) {
    if (i == best_start) {
      text += "::";
      // Jumps to the last group of the compressed run; the loop's own increment then lands on the
      // first group after it.
      i += best_length - 1;
      continue;
    }
    if (!text.empty() && text.back() != ':') text += ':';
    char group[8];
    std::snprintf(group, sizeof group, "%x", groups[i]);
    text += group;
  }
  return text;
}

}  // namespace

std::string ip_address_text(const asio::ip::address& address) {
  if (address.is_v4()) return dotted_decimal(address.to_v4().to_bytes().data());
  return ipv6_text(address.to_v6().to_bytes());
}

}  // namespace quorvane
