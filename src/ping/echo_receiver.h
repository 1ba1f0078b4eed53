#pragma once
// What the receive loop does with one datagram: decode it and hand it to the entry that awaits it.

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>

#include <asio/ip/address.hpp>

#include "ping/reply_table.h"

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
  std::chrono::steady_clock::time_point received_at;
};

// True when the datagram completed an awaited entry. Datagrams that do not decode, and replies
// nobody awaits (other source, identifier or sequence number), are discarded.
bool hand_over_datagram(ReplyTable& table, const ReceivedDatagram& datagram, bool ipv4_header_included,
                        const std::optional<IdentifierAlias>& alias);

}  // namespace quorvane::ping
