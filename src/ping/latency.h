#pragma once

#include <chrono>
#include <cstdint>

namespace quorvane::ping {

// Whole milliseconds, truncated: (seconds + nanoseconds / 1e9) in double, times 1000.0. The double
// sum is what makes exactly 1001 ms come out as 1000.
std::int64_t latency_milliseconds(std::chrono::nanoseconds round_trip);

}  // namespace quorvane::ping
