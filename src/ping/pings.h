#pragma once
// The latency probe behind the command "pings": one echo request to the address, its round trip in
// whole milliseconds, or the error text.

#include <cstdint>
#include <string>

#include <asio/awaitable.hpp>

#include "common/result.h"

namespace quorvane::ping {

// Runs on the awaiting coroutine's executor (the run time's probe thread in the product): a ping
// socket is registered there and its receive loop runs there, on a strand of that executor. Where the
// system grants no ping socket, the probe helper of that executor's context does the probe on its raw
// socket (IcmpHelperClient).
// Texts: "Invalid IP address" (nothing opened), "io error: <system text>",
// "Request timeout for icmp_seq 0", "Network error.".
asio::awaitable<Result<std::int64_t>> pings(std::string address);

}  // namespace quorvane::ping

namespace quorvane {
using ping::pings;
}  // namespace quorvane
