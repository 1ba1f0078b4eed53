#include "ping/receive_time.h"

#include <gtest/gtest.h>

namespace quorvane::ping {
namespace {

using std::chrono::hours;
using std::chrono::microseconds;
using std::chrono::nanoseconds;

// The monotonic clock at 1000 s; the wall clock 1.7e9 s ahead of it until a step says otherwise.
const MonotonicInstant kSent = MonotonicInstant(std::chrono::seconds(1000));
const nanoseconds kOffset = std::chrono::seconds(1'700'000'000);

nanoseconds wall_at(MonotonicInstant instant, nanoseconds step = {}) {
  return instant.time_since_epoch() + kOffset + step;
}

TEST(ReceiveTime, KernelStampMovesOntoTheMonotonicClockAtTheReading) {
  const MonotonicInstant arrival = kSent + microseconds(12'345);
  const MonotonicInstant read = arrival + microseconds(4'000);  // the loop woke 4 ms late
  struct Case {
    const char* name;
    std::optional<nanoseconds> stamp;
    ClockReading reading;
    MonotonicInstant received;
  };
  const Case cases[] = {
      {"no stamp: the reading", std::nullopt, {read, wall_at(read)}, read},
      {"stamp: the arrival", wall_at(arrival), {read, wall_at(read)}, arrival},
      // The offset is read after the arrival, so a step before it changes nothing.
      {"wall clock stepped forward an hour before the arrival", wall_at(arrival, hours(1)),
       {read, wall_at(read, hours(1))}, arrival},
      {"wall clock stepped back an hour before the arrival", wall_at(arrival, -hours(1)),
       {read, wall_at(read, -hours(1))}, arrival},
      // A step back between arrival and reading puts the stamp after the reading: the reading counts.
      {"stepped back after the arrival", wall_at(arrival), {read, wall_at(read, -hours(1))}, read},
  };
  for (const auto& [name, stamp, reading, received] : cases) {
    EXPECT_EQ(receive_instant(stamp, reading), received) << name;
  }
}

TEST(ReceiveTime, RoundTripIsNeverNegativeNorBeyondTheReading) {
  const MonotonicInstant arrival = kSent + microseconds(12'345);
  const MonotonicInstant read = arrival + microseconds(4'000);
  EXPECT_EQ(round_trip(kSent, arrival, read), microseconds(12'345));
  EXPECT_EQ(round_trip(kSent, kSent, read), nanoseconds(0));
  // A step forward between arrival and reading moves the arrival an hour before the send: the figure
  // falls back to the reading's round trip instead of going negative.
  const MonotonicInstant stepped = receive_instant(wall_at(arrival), {read, wall_at(read, hours(1))});
  EXPECT_LT(stepped, kSent);
  EXPECT_EQ(round_trip(kSent, stepped, read), microseconds(16'345));
  // Both before the send (a reply read on another thread before the send instant): 0.
  EXPECT_EQ(round_trip(kSent, kSent - microseconds(5), kSent - microseconds(1)), nanoseconds(0));
}

TEST(ReceiveTime, TheKernelsDepartureStandsOnlyBetweenTheSendAndTheReply) {
  const MonotonicInstant arrival = kSent + microseconds(20'000);
  const MonotonicInstant departure = kSent + microseconds(1'400);  // the sender was held up on its way down
  EXPECT_EQ(send_instant(kSent, departure, arrival), departure);
  EXPECT_EQ(send_instant(kSent, std::nullopt, arrival), kSent);
  // Outside that span only a step of the wall clock (or an earlier request's stamp) can put it.
  EXPECT_EQ(send_instant(kSent, kSent - microseconds(1), arrival), kSent);
  EXPECT_EQ(send_instant(kSent, arrival + microseconds(1), arrival), kSent);
}

TEST(ReceiveTime, ReadClocksPairsTheTwoClocks) {
  const ClockReading first = read_clocks();
  const ClockReading second = read_clocks();
  EXPECT_GE(second.monotonic, first.monotonic);
  // Without a step in between, both clocks advanced alike (allowing for the reads themselves).
  const auto drift = (second.wall - first.wall) - (second.monotonic - first.monotonic);
  EXPECT_LT(std::chrono::abs(drift), std::chrono::milliseconds(1));
}

}  // namespace
}  // namespace quorvane::ping
