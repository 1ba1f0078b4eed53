#pragma once
// ICMP and ICMPv6 sockets for echo requests: a datagram ("ping") socket of one probe where the system
// grants the user one, or a raw socket, which only a program holding CAP_NET_RAW may open (the probe
// helper, once, for all its probes).

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

#include <asio/error_code.hpp>
#include <asio/ip/address.hpp>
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
  // Error reports about the socket's requests wait in its error queue, not among its datagrams.
  bool reports_in_error_queue = false;
  // Each request's departure stamp comes into the error queue with its key.
  bool departure_stamps = false;
};

// The identifier to bind first, then the next to try where the system refuses one; nullopt leaves the
// choice to the system.
using IdentifierDraw = std::function<std::optional<std::uint16_t>()>;

// Both open a non-blocking, close-on-exec socket of the protocol's family and hand it to `socket`,
// which registers it with its reactor. Where the system grants them, every datagram comes with the
// kernel's receive timestamp, and each request that leaves puts the kernel's stamp of its departure
// (reaching the device's queue) into the error queue, keyed by the count of the socket's requests
// before it (`departure_stamps`); where it refuses them, the socket goes on without.
// On failure the text is the system's message for the last step that failed, as os_error_text
// writes it.

// A datagram socket bound to the identifier `draw` names first, so the system sends its requests with
// it as it is. When another datagram socket of the host holds it already (or it is 0, which a bind
// takes as "any"), the socket is bound to what `draw` names next, and once that gives up the system
// picks a free one (`own_identifier`). Nullopt when the system grants this user no ping socket;
// `draw` is called only once the socket is there.
Result<std::optional<IcmpSocketShape>> open_ping_socket(asio::ip::icmp::socket& socket, asio::ip::icmp protocol,
                                                        const IdentifierDraw& draw);

// A raw socket, which passes no echo request (our own among them, on loopback). Needs CAP_NET_RAW
// effective for the call.
Result<IcmpSocketShape> open_raw_icmp_socket(asio::ip::icmp::socket& socket, asio::ip::icmp protocol);

// One datagram to the peer, port 0, without waiting: would_block when the socket is not writable.
asio::error_code send_icmp(asio::ip::icmp::socket& socket, std::span<const std::uint8_t> message,
                           const asio::ip::address& peer);

// An error report that the system took from the network and kept in the socket's error queue.
struct QueuedReport {
  std::uint8_t type = 0;
  std::uint8_t code = 0;
};

// What one receive took from the socket.
struct IcmpReceipt {
  std::size_t size = 0;  // bytes written into the buffer
  // The sender as the system reported it; for a queued report, the host that sent the report.
  asio::ip::address source;
  // The kernel's receive timestamp, wall clock since the epoch.
  std::optional<std::chrono::nanoseconds> kernel_stamp;
  // Set for an entry of the error queue that is an ICMP or ICMPv6 error report; the buffer then
  // holds the request it quotes, from its ICMP header on. Other entries of the queue leave it empty.
  std::optional<QueuedReport> report;
  // An entry of the error queue that stamps a request of this socket leaving (`kernel_stamp`): the
  // count of the socket's requests that left before it.
  std::optional<std::uint32_t> departure_key;
};

// One datagram, or with `from_error_queue` one entry of the error queue, without waiting:
// would_block when there is none.
asio::error_code receive_icmp(asio::ip::icmp::socket& socket, std::span<std::uint8_t> buffer, bool from_error_queue,
                              IcmpReceipt& receipt);

}  // namespace quorvane::platform
