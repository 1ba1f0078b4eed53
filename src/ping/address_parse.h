#pragma once
// The strict address parse of the probe: the whole text must be one IPv4 address in dotted decimal
// or one IPv6 address in the text form of RFC 4291 section 2.2. No blanks, brackets, zone index,
// prefix length, port or host name.

#include <optional>
#include <string_view>

#include <asio/ip/address.hpp>

namespace quorvane::ping {

// IPv4 is tried first, then IPv6; an IPv4-mapped IPv6 text stays an IPv6 address.
std::optional<asio::ip::address> parse_ip_address(std::string_view text);

}  // namespace quorvane::ping
