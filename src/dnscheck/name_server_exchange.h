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

// A query as sent, with what an answer to it must repeat: the ID and the question.
struct PendingQuery {
  std::uint16_t id = 0;
  DnsQuestion question;
  std::vector<std::uint8_t> message;

  static PendingQuery of(std::uint16_t id, const DnsName& name, RecordType type);
};

// A decoded response from the server, or what went wrong on the way.
struct ExchangeResult {
  std::optional<DnsResponse> response;
  ResolveError error;
};

// What one received datagram says about `query`: nothing when it does not answer it (another ID, or
// under the same ID another question, or NOERROR without one), so that the wait for the right one goes
// on.
std::optional<ExchangeResult> udp_answer(std::span<const std::uint8_t> datagram, const PendingQuery& query);

// Reads the answer to `query` from a stream it was sent on: two bytes of length in network order, then
// the message. The stream carries that one answer, so a message that answers another query is an error.
asio::awaitable<ExchangeResult> read_tcp_answer(asio::generic::stream_protocol::socket& stream,
                                                const PendingQuery& query);

asio::awaitable<ExchangeResult> exchange(NameServerEntry server, PendingQuery query,
                                         std::chrono::milliseconds timeout);

}  // namespace quorvane::dnscheck
