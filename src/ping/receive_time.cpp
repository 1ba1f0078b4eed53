/*
 * Moves a kernel wall-clock receive stamp onto the monotonic clock using a clock pair read after
 * the datagram is taken, then bounds the send instant and round trip so neither runs backwards.
 */
#include "ping/receive_time.h"

#include <time.h>

namespace quorvane::ping {

ClockReading read_clocks() {
  // Wall clock first: a delay between the two reads then moves the converted stamp later, never
  // past the monotonic reading.
  timespec wall{};
  clock_gettime(CLOCK_REALTIME, &wall);
  const MonotonicInstant monotonic = std::chrono::steady_clock::now();
  return {monotonic, std::chrono::seconds(wall.tv_sec) + std::chrono::nanoseconds(wall.tv_nsec)};
}

MonotonicInstant receive_instant(std::optional<std::chrono::nanoseconds> kernel_stamp, const ClockReading& read_back) {
  if (!kernel_stamp) return read_back.monotonic;
  // Example: wall read at 10.005 s and stamp at 10.002 s give a 3 ms wait, so the result is the
  // monotonic reading minus 3 ms.
  const std::chrono::nanoseconds waited = read_back.wall - *kernel_stamp;
  if (waited < std::chrono::nanoseconds::zero()) return read_back.monotonic;
  return read_back.monotonic - std::chrono::duration_cast<MonotonicInstant::duration>(waited);
}

MonotonicInstant send_instant(MonotonicInstant read_before_send, std::optional<MonotonicInstant> departure,
                              MonotonicInstant received_at) {
  if (departure && *departure >= read_before_send && *departure <= received_at) return *departure;
  return read_before_send;
}

std::chrono::nanoseconds round_trip(MonotonicInstant sent_at, MonotonicInstant received_at, MonotonicInstant read_at) {
  // Example: sent at 100 ms, received at 95 ms after a step, read at 103 ms: the end becomes 103
  // ms, giving 3 ms.
  const MonotonicInstant end = received_at >= sent_at ? received_at : read_at;
  if (end <= sent_at) return std::chrono::nanoseconds::zero();
  return std::chrono::duration_cast<std::chrono::nanoseconds>(end - sent_at);
}

}  // namespace quorvane::ping
