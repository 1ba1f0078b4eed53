#pragma once
// What the receive loop does with one datagram or one queued error report: decode it and hand it to
// the entry that awaits it.

#include <cstdint>
#include <optional>
#include <span>

#include <asio/ip/address.hpp>

#include "ping/reply_table.h"
#include "ping/round_trip.h"

namespace quorvane::ping {

// A ping socket puts its own identifier into every request it sends (`on_wire`); a reply that
// carries it is read as carrying the identifier the request was built with (`requested`).
struct IdentifierAlias {
  std::uint16_t on_wire = 0;
  std::uint16_t requested = 0;
};

struct ReceivedDatagram {
  std::span<const std::uint8_t> data;
  asio::ip::address source;  // as the system reported it
  ArrivalTimes times;
};

// An error report from a datagram socket's error queue.
struct QueuedErrorReport {
  std::uint8_t type = 0;
  std::uint8_t code = 0;
  std::span<const std::uint8_t> quoted_request;
  asio::ip::address reporter;
  ArrivalTimes times;
};

// True when the datagram completed an awaited entry. Datagrams that do not decode, and replies
// nobody awaits (other source, identifier or sequence number), are discarded.
bool hand_over_datagram(ReplyTable& table, const ReceivedDatagram& datagram, bool ipv4_header_included,
                        const std::optional<IdentifierAlias>& alias);

// The same for a queued report: it completes the entry of the request it quotes only when it came
// from the probed host itself.
bool hand_over_report(ReplyTable& table, const QueuedErrorReport& report, const std::optional<IdentifierAlias>& alias);

}  // namespace quorvane::ping
