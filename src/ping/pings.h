#pragma once
// The latency probe behind the command "pings": one echo request to the address, its round trip in
// whole milliseconds, or the error text.

#include <cstdint>
#include <string>

#include <asio/awaitable.hpp>

#include "common/result.h"

namespace quorvane::ping {

// Runs on the awaiting coroutine's executor (the run time's probe thread in the product): the
// client's socket is registered there and its receive loop runs there, on a strand of that executor.
// Texts: "Invalid IP address" (nothing opened), "io error: <system text>",
// "Request timeout for icmp_seq 0", "Network error.".
asio::awaitable<Result<std::int64_t>> pings(std::string address);

}  // namespace quorvane::ping

namespace quorvane {
using ping::pings;
}  // namespace quorvane
