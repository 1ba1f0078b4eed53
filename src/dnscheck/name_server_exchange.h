#pragma once
// One query to one name server over UDP or TCP, abandoned after the request time-out.

#include <asio/awaitable.hpp>
#include <asio/generic/stream_protocol.hpp>
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "dnscheck/dns_message.h"
#include "dnscheck/resolve_error.h"
#include "dnscheck/resolver_config.h"

namespace quorvane::dnscheck {

// A decoded response from the server, or what went wrong on the way.
struct ExchangeResult {
  std::optional<DnsResponse> response;
  ResolveError error;
};

// What one received datagram says about the query `id`: nothing when it answers another query.
std::optional<ExchangeResult> udp_answer(std::span<const std::uint8_t> datagram, std::uint16_t id);

// Reads the answer to the query `id` from a stream the query was sent on: two bytes of length in
// network order, then the message.
asio::awaitable<ExchangeResult> read_tcp_answer(asio::generic::stream_protocol::socket& stream, std::uint16_t id);

asio::awaitable<ExchangeResult> exchange(NameServerEntry server, std::vector<std::uint8_t> query,
                                         std::uint16_t id, std::chrono::milliseconds timeout);

}  // namespace quorvane::dnscheck
