#pragma once
// Runs pings calls to their end on a small thread pool, as the shell's run time would, with the
// build's probe helper for raw probes.

#include <optional>
#include <string>
#include <vector>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/thread_pool.hpp>

#include "ping/icmp_helper_client.h"
#include "ping/pings.h"

#ifndef QUORVANE_ICMP_HELPER
#error "QUORVANE_ICMP_HELPER: the build's probe helper"
#endif

namespace quorvane::ping::testing {

inline asio::awaitable<void> probe_into(std::string address, std::optional<Result<std::int64_t>>* outcome) {
  outcome->emplace(co_await pings(std::move(address)));
}

// All calls run at the same time; the pool is joined, so every receive loop has ended on return.
inline std::vector<Result<std::int64_t>> probe_concurrently(const std::vector<std::string>& addresses) {
  asio::thread_pool pool(4);
  asio::make_service<IcmpHelperClient>(pool, QUORVANE_ICMP_HELPER);
  std::vector<std::optional<Result<std::int64_t>>> outcomes(addresses.size());
  for (std::size_t i = 0; i < addresses.size(); ++i) {
    asio::co_spawn(pool, probe_into(addresses[i], &outcomes[i]), asio::detached);
  }
  pool.join();
  std::vector<Result<std::int64_t>> results;
  for (auto& outcome : outcomes) results.push_back(std::move(*outcome));
  return results;
}

inline Result<std::int64_t> probe(const std::string& address) {
  return probe_concurrently({address}).front();
}

}  // namespace quorvane::ping::testing
