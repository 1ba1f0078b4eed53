#include "ping/pings.h"

#include <cstdlib>
#include <optional>

#include <asio/co_spawn.hpp>
#include <asio/strand.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include "ping/echo_pinger.h"
#include "ping/icmp_client.h"
#include "ping/address_parse.h"
#include "ping/latency.h"

namespace quorvane::ping {
namespace {

constexpr std::uint16_t kSequence = 0;

// A fresh identifier per probe: the low 16 bits of one 32-bit draw from the C library's ChaCha-based
// generator, which the system seeds.
std::uint16_t draw_identifier() { return static_cast<std::uint16_t>(arc4random() & 0xFFFF); }

asio::awaitable<Result<std::int64_t>> probe(asio::ip::address peer) {
  // Drawn before the socket is opened: a ping socket is bound to it.
  const std::uint16_t identifier = draw_identifier();
  auto client = IcmpClient::open(co_await asio::this_coro::executor,
                                 peer.is_v4() ? IcmpFamily::v4 : IcmpFamily::v6, identifier);
  if (!client) co_return fail("io error: " + client.error());
  Result<std::chrono::nanoseconds> round_trip = fail("");
  {
    EchoPinger pinger(client.value(), peer, identifier);
    round_trip = co_await pinger.ping(kSequence);
  }  // the pinger goes first, then the client (end of scope) stops its loop and closes the socket
  if (!round_trip) co_return fail(round_trip.error());
  co_return latency_milliseconds(round_trip.value());
}

// Runs the probe on the client's strand from opening to release. (co_spawn hands back only values
// it can default-construct, hence the out-parameter, which lives in the awaiting frame.)
asio::awaitable<void> probe_on_strand(asio::ip::address peer, std::optional<Result<std::int64_t>>& outcome) {
  outcome.emplace(co_await probe(std::move(peer)));
}

}  // namespace

asio::awaitable<Result<std::int64_t>> pings(std::string address) {
  const auto peer = parse_ip_address(address);
  if (!peer) co_return fail("Invalid IP address");
  const auto strand = asio::make_strand(co_await asio::this_coro::executor);
  std::optional<Result<std::int64_t>> outcome;
  co_await asio::co_spawn(strand, probe_on_strand(*peer, outcome), asio::use_awaitable);
  co_return std::move(*outcome);
}

}  // namespace quorvane::ping
