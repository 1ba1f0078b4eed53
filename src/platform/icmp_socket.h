#pragma once
// An ICMP or ICMPv6 socket for echo requests, of the kind the system grants: a datagram ("ping")
// socket where the user may have one, otherwise a raw socket.

#include <cstdint>
#include <optional>

#include <asio/ip/icmp.hpp>

#include "common/result.h"

namespace quorvane::platform {

enum class IcmpSocketKind { datagram, raw };

// What the receive side has to know about the data the socket delivers.
struct IcmpSocketShape {
  IcmpSocketKind kind = IcmpSocketKind::raw;
  // Received IPv4 data begins with the IPv4 header (ICMPv6 data never carries the IPv6 header).
  bool ipv4_header_included = false;
  // The system writes this identifier into every echo request sent through the socket and
  // delivers only the replies that carry it.
  std::optional<std::uint16_t> own_identifier;
};

// Opens a non-blocking, close-on-exec socket of the protocol's family (SOCK_DGRAM first, then
// SOCK_RAW) and hands it to `socket`, which registers it with its reactor. On failure the text is
// the system's message for the last step that failed, as os_error_text writes it.
Result<IcmpSocketShape> open_icmp_socket(asio::ip::icmp::socket& socket, asio::ip::icmp protocol);

}  // namespace quorvane::platform
