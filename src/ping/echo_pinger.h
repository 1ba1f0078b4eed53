#pragma once
// A pinger: echo requests to one peer with one identifier through a client, each awaited up to the
// time-out. Dropping it removes the entry of its last request if that is still awaited.

#include <chrono>
#include <cstdint>
#include <optional>

#include <asio/awaitable.hpp>
#include <asio/ip/address.hpp>

#include "common/result.h"
#include "ping/icmp_client.h"

namespace quorvane::ping {

inline constexpr std::chrono::seconds kDefaultPingTimeout{2};

class EchoPinger {
 public:
  EchoPinger(IcmpClient& client, asio::ip::address peer, std::uint16_t identifier,
             std::chrono::steady_clock::duration timeout = kDefaultPingTimeout);
  EchoPinger(const EchoPinger&) = delete;
  EchoPinger& operator=(const EchoPinger&) = delete;
  ~EchoPinger();

  // The round trip (never negative), or "io error: ...", "Request timeout for icmp_seq N",
  // "Network error." or "Multiple identical request".
  asio::awaitable<Result<std::chrono::nanoseconds>> ping(std::uint16_t sequence);

 private:
  IcmpClient& client_;
  asio::ip::address peer_;
  std::uint16_t identifier_;
  std::chrono::steady_clock::duration timeout_;
  std::optional<std::uint16_t> last_sequence_;  // set once a request has been sent
  std::optional<std::uint32_t> departure_key_;  // of the last request sent, until its stamp is claimed
};

// One echo request through `client` and its reply, in whole milliseconds: the whole of a probe once
// its client is open.
asio::awaitable<Result<std::int64_t>> echo_latency(IcmpClient& client, asio::ip::address peer,
                                                   std::uint16_t identifier);

}  // namespace quorvane::ping
