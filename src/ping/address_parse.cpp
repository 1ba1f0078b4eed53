/*
 * Parses address text by hand. IPv4 is four dotted decimal parts; IPv6 is hex groups split at an
 * optional single "::", and a dotted IPv4 tail counts as two groups. Each helper refuses by
 * returning nothing, so any bad piece fails the whole text.
 */
#include "ping/address_parse.h"

#include <array>
#include <cstdint>
#include <vector>

namespace quorvane::ping {
namespace {

// Four decimal parts 0..255; a part with a leading zero is refused, a lone 0 is fine.
std::optional<asio::ip::address_v4::bytes_type> parse_ipv4(std::string_view text) {
  asio::ip::address_v4::bytes_type bytes{};
  std::size_t part = 0;
  std::size_t position = 0;
  while (true) {
    const std::size_t end = std::min(text.find('.', position), text.size());
    const std::string_view digits = text.substr(position, end - position);
    // The part count is checked first, so a fifth part, as in "1.2.3.4.5", is refused. At most
    // three digits keep the value below 1000, so it cannot overflow.
    if (part == bytes.size() || digits.empty() || digits.size() > 3) return std::nullopt;
    if (digits.size() > 1 && digits.front() == '0') return std::nullopt;
    unsigned value = 0;
    for (const char c : digits) {
      if (c < '0' || c > '9') return std::nullopt;
      value = value * 10 + static_cast<unsigned>(c - '0');
    }
    if (value > 255) return std::nullopt;
    bytes[part++] = static_cast<unsigned char>(value);
    if (end == text.size()) break;
    position = end + 1;
  }
  // A text with fewer than four parts, such as "1.2.3", is refused here.
  if (part != bytes.size()) return std::nullopt;
  return bytes;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Colon-separated groups of 1..4 hex digits; when `may_end_in_ipv4`, the last piece may be a dotted
// IPv4 address standing for two groups. An empty text holds no group.
bool parse_groups(std::string_view text, bool may_end_in_ipv4, std::vector<std::uint16_t>& groups) {
  // A side of a "::" may be empty, as in "::1" or "fe80::".
  if (text.empty()) return true;
  std::size_t position = 0;
  while (true) {
    const std::size_t end = std::min(text.find(':', position), text.size());
    const std::string_view piece = text.substr(position, end - position);
    const bool last = end == text.size();
    if (last && may_end_in_ipv4 && piece.find('.') != std::string_view::npos) {
      const auto ipv4 = parse_ipv4(piece);
      if (!ipv4) return false;
      groups.push_back(static_cast<std::uint16_t>((*ipv4)[0] << 8 | (*ipv4)[1]));
      groups.push_back(static_cast<std::uint16_t>((*ipv4)[2] << 8 | (*ipv4)[3]));
      return true;
    }
    // An empty piece refuses a lone colon at either end. At most four hex digits keep the value
    // within 16 bits.
    if (piece.empty() || piece.size() > 4) return false;
    unsigned value = 0;
    for (const char c : piece) {
      const int digit = hex_value(c);
      if (digit < 0) return false;
      value = value << 4 | static_cast<unsigned>(digit);
    }
    groups.push_back(static_cast<std::uint16_t>(value));
    if (last) return true;
    position = end + 1;
  }
}

std::optional<asio::ip::address_v6::bytes_type> parse_ipv6(std::string_view text) {
  constexpr std::size_t kGroups = 8;
  std::vector<std::uint16_t> head;
  std::vector<std::uint16_t> tail;
  const std::size_t gap = text.find("::");
  if (gap == std::string_view::npos) {
    if (!parse_groups(text, true, head) || head.size() != kGroups) return std::nullopt;
  } else {
    // Searching from gap + 1 also catches ":::".
    if (text.find("::", gap + 1) != std::string_view::npos) return std::nullopt;
    // The head gets false because an IPv4 tail may only come last.
    if (!parse_groups(text.substr(0, gap), false, head)) return std::nullopt;
    if (!parse_groups(text.substr(gap + 2), true, tail)) return std::nullopt;
    // "::" stands for at least one group of zeros.
    if (head.size() + tail.size() >= kGroups) return std::nullopt;
  }
  std::array<std::uint16_t, kGroups> groups{};
  std::copy(head.begin(), head.end(), groups.begin());
  // Head groups go to the front and tail groups to the back, with zeros between; "fe80::1" becomes
  // fe80,0,0,0,0,0,0,1.
  std::copy(tail.begin(), tail.end(), groups.end() - static_cast<std::ptrdiff_t>(tail.size()));
  asio::ip::address_v6::bytes_type bytes{};
  for (std::size_t i = 0; i < kGroups; ++i) {
    // Each group is stored high byte first.
    bytes[2 * i] = static_cast<unsigned char>(groups[i] >> 8);
    bytes[2 * i + 1] = static_cast<unsigned char>(groups[i] & 0xFF);
  }
  return bytes;
}

}  // namespace

std::optional<asio::ip::address> parse_ip_address(std::string_view text) {
  // A text with no colon never makes eight IPv6 groups, and one with a colon never passes the IPv4
  // parse, so at most one of the two parses succeeds.
  if (const auto v4 = parse_ipv4(text)) return asio::ip::address(asio::ip::address_v4(*v4));
  if (const auto v6 = parse_ipv6(text)) return asio::ip::address(asio::ip::address_v6(*v6));
  return std::nullopt;
}

}  // namespace quorvane::ping
