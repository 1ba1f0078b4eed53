#include "ping/round_trip.h"

#include <time.h>

#include <algorithm>

namespace quorvane::ping {
namespace {

using std::chrono::nanoseconds;

// Wider than this, a bracket was held up between its reads; a few more tries usually find a quiet one.
constexpr nanoseconds kNarrowBracket = std::chrono::microseconds(20);
constexpr int kBracketTries = 4;

WallStamp read_wall() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return std::chrono::seconds(now.tv_sec) + nanoseconds(now.tv_nsec);
}

nanoseconds width(const ClockBracket& bracket) { return bracket.after - bracket.before; }

// wall - monotonic, as far as a bracket pins it down.
struct OffsetRange {
  nanoseconds low;
  nanoseconds high;

  explicit OffsetRange(const ClockBracket& bracket)
      : low(bracket.wall - bracket.after.time_since_epoch()), high(bracket.wall - bracket.before.time_since_epoch()) {}

  bool overlaps(const OffsetRange& other) const { return low <= other.high && other.low <= high; }
};

MonotonicInstant on_monotonic(WallStamp stamp, nanoseconds offset) {
  return MonotonicInstant(std::chrono::duration_cast<MonotonicInstant::duration>(stamp - offset));
}

nanoseconds at_least_zero(nanoseconds span) { return std::max(span, nanoseconds::zero()); }

}  // namespace

ClockBracket read_clock_bracket() {
  ClockBracket narrowest{};
  for (int attempt = 0; attempt < kBracketTries; ++attempt) {
    ClockBracket bracket;
    bracket.before = std::chrono::steady_clock::now();
    bracket.wall = read_wall();
    bracket.after = std::chrono::steady_clock::now();
    if (attempt == 0 || width(bracket) < width(narrowest)) narrowest = bracket;
    if (width(narrowest) <= kNarrowBracket) break;
  }
  return narrowest;
}

nanoseconds round_trip(const SendTimes& sent, const ArrivalTimes& received) {
  const ClockBracket& send_read = sent.read_before_send;
  const ClockBracket& receive_read = received.read_after_receive;
  const OffsetRange at_send(send_read);
  const OffsetRange at_receive(receive_read);

  // The request left after the send's reading and before the reply was read; the reply came after
  // the send's reading and before the receive's. A stamp that says otherwise was moved by a step
  // that the offsets did not show.
  std::optional<MonotonicInstant> left;
  if (sent.departure) {
    const MonotonicInstant earliest = on_monotonic(*sent.departure, at_send.high);
    if (earliest + width(send_read) >= send_read.after && earliest <= receive_read.before) left = earliest;
  }
  std::optional<MonotonicInstant> arrived;
  if (received.arrival) {
    const MonotonicInstant latest = on_monotonic(*received.arrival, at_receive.low);
    if (latest - width(receive_read) <= receive_read.before && latest >= send_read.after) arrived = latest;
  }
  if (left && arrived && *arrived < *left) left.reset();

  if (left && arrived && at_send.overlaps(at_receive)) return at_least_zero(*received.arrival - *sent.departure);
  const MonotonicInstant start = left.value_or(send_read.after);
  const MonotonicInstant end = arrived.value_or(receive_read.before);
  return at_least_zero(end - start);
}

}  // namespace quorvane::ping
