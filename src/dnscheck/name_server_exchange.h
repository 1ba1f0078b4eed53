#pragma once
// One query to one name server over UDP or TCP, abandoned after the request time-out.

#include <asio/awaitable.hpp>
#include <chrono>
#include <cstdint>
#include <optional>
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

asio::awaitable<ExchangeResult> exchange(NameServerEntry server, std::vector<std::uint8_t> query,
                                         std::uint16_t id, std::chrono::milliseconds timeout);

}  // namespace quorvane::dnscheck
