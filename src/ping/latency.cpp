/*
 * Converts a nanosecond round trip into truncated whole milliseconds for reporting.
 */
#include "ping/latency.h"

namespace quorvane::ping {

std::int64_t latency_milliseconds(std::chrono::nanoseconds round_trip) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(round_trip);
  const auto nanoseconds = round_trip - seconds;
  // For 1,500,000,000 ns: 1 s plus 0.5 gives 1.5, then 1500.
  const double total = static_cast<double>(seconds.count()) + static_cast<double>(nanoseconds.count()) / 1e9;
  return static_cast<std::int64_t>(total * 1000.0);
}

}  // namespace quorvane::ping
