#include "ping/pings.h"

#include <optional>

#include <asio/co_spawn.hpp>
#include <asio/strand.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include "ping/echo_pinger.h"
#include "ping/icmp_client.h"
#include "ping/address_parse.h"
#include "ping/identifiers_in_flight.h"
#include "ping/latency.h"

namespace quorvane::ping {
namespace {

constexpr std::uint16_t kSequence = 0;

asio::awaitable<Result<std::int64_t>> probe(asio::ip::address peer) {
  const auto strand = co_await asio::this_coro::executor;
  // Drawn before the socket is opened (a ping socket is bound to it), and held until the socket is
  // closed, so no probe in flight beside this one carries it.
  HeldIdentifier identifier(IdentifiersInFlight::of(strand));
  auto client = IcmpClient::open(strand, peer.is_v4() ? IcmpFamily::v4 : IcmpFamily::v6, identifier.value(),
                                 [&identifier] { return identifier.redraw(); });
  if (!client) co_return fail("io error: " + client.error());
  if (const auto own = client.value().own_identifier()) identifier.settle_on(*own);
  Result<std::chrono::nanoseconds> round_trip = fail("");
  {
    EchoPinger pinger(client.value(), peer, identifier.value());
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
