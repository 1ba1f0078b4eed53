#include "ping/pings.h"

#include <optional>

#include <asio/co_spawn.hpp>
#include <asio/strand.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include "ping/address_parse.h"
#include "ping/echo_pinger.h"
#include "ping/icmp_client.h"
#include "ping/icmp_helper_client.h"
#include "ping/identifiers_in_flight.h"

namespace quorvane::ping {
namespace {

// The probe on a ping socket of its own; nullopt when the system grants this user none.
asio::awaitable<std::optional<Result<std::int64_t>>> probe_on_ping_socket(asio::ip::address peer) {
  const auto strand = co_await asio::this_coro::executor;
  // Drawn once the socket is there, to bind it, and held until it is closed, so no probe in flight
  // beside this one carries it.
  std::optional<HeldIdentifier> identifier;
  auto client = IcmpClient::open_ping(strand, peer.is_v4() ? IcmpFamily::v4 : IcmpFamily::v6,
                                      [&identifier, &strand]() -> std::optional<std::uint16_t> {
                                        if (identifier) return identifier->redraw();
                                        return identifier.emplace(IdentifiersInFlight::of(strand)).value();
                                      });
  if (!client) co_return Result<std::int64_t>(fail("io error: " + client.error()));
  if (!client.value()) co_return std::nullopt;
  IcmpClient& opened = *client.value();
  if (const auto own = opened.own_identifier()) identifier->settle_on(*own);
  co_return co_await echo_latency(opened, peer, identifier->value());
}  // the client (end of scope) stops its loop and closes the socket

// Runs the probe on the client's strand from opening to release. (co_spawn hands back only values
// it can default-construct, hence the out-parameter, which lives in the awaiting frame.)
asio::awaitable<void> probe_on_strand(asio::ip::address peer, std::optional<Result<std::int64_t>>& outcome) {
  outcome = co_await probe_on_ping_socket(std::move(peer));
}

}  // namespace

asio::awaitable<Result<std::int64_t>> pings(std::string address) {
  const auto peer = parse_ip_address(address);
  if (!peer) co_return fail("Invalid IP address");
  const auto executor = co_await asio::this_coro::executor;
  std::optional<Result<std::int64_t>> outcome;
  co_await asio::co_spawn(asio::make_strand(executor), probe_on_strand(*peer, outcome), asio::use_awaitable);
  if (outcome) co_return std::move(*outcome);
  // Refused a ping socket: a raw one, which only the helper may open.
  co_return co_await IcmpHelperClient::of(executor).probe(*peer);
}

}  // namespace quorvane::ping
