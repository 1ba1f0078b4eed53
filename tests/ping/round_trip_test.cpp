#include "ping/round_trip.h"

#include <time.h>

#include <gtest/gtest.h>

namespace quorvane::ping {
namespace {

using std::chrono::hours;
using std::chrono::microseconds;
using std::chrono::milliseconds;
using std::chrono::nanoseconds;

// The monotonic clock at 1000 s; the wall clock 1.7e9 s ahead of it until a step says otherwise.
const MonotonicInstant kSendRead = MonotonicInstant(std::chrono::seconds(1000));
const nanoseconds kOffset = std::chrono::seconds(1'700'000'000);
// The request reached the device's queue 200 us after the send's reading began (the sender was held
// up on its way down); the reply came 12.345 ms later and was read 4 ms after that.
const MonotonicInstant kDeparture = kSendRead + microseconds(200);
const MonotonicInstant kArrival = kDeparture + microseconds(12'345);
const MonotonicInstant kReceiveRead = kArrival + milliseconds(4);
const nanoseconds kWire = kArrival - kDeparture;

WallStamp wall_at(MonotonicInstant instant, nanoseconds step = {}) { return instant.time_since_epoch() + kOffset + step; }

// A bracket beginning at `at`, `width` wide, with the wall clock read `wall_after` into it.
ClockBracket bracket(MonotonicInstant at, nanoseconds step = {}, nanoseconds width = nanoseconds(60),
                     nanoseconds wall_after = nanoseconds(30)) {
  return {at, wall_at(at + wall_after, step), at + width};
}

TEST(RoundTrip, FromTheKernelsStampsWhateverTheReadsAndStepsDo) {
  const nanoseconds preempted = microseconds(1'600);
  struct Case {
    const char* name;
    SendTimes sent;
    ArrivalTimes received;
    nanoseconds expected;
  };
  const Case cases[] = {
      {"both stamps", {bracket(kSendRead), wall_at(kDeparture)}, {wall_at(kArrival), bracket(kReceiveRead)}, kWire},
      // A pause between the reads of a bracket, wherever it falls, leaves the stamps' difference.
      {"reads held up after the wall clock",
       {bracket(kSendRead - preempted, {}, preempted, {}), wall_at(kDeparture)},
       {wall_at(kArrival), bracket(kReceiveRead, {}, preempted, {})},
       kWire},
      {"reads held up before the wall clock",
       {bracket(kSendRead - preempted, {}, preempted, preempted), wall_at(kDeparture)},
       {wall_at(kArrival), bracket(kReceiveRead, {}, preempted, preempted)},
       kWire},
      // A step between departure and arrival shows in the offsets; each stamp goes with its own.
      {"wall clock stepped forward an hour on the way",
       {bracket(kSendRead), wall_at(kDeparture)},
       {wall_at(kArrival, hours(1)), bracket(kReceiveRead, hours(1))},
       kWire},
      {"wall clock stepped back an hour on the way",
       {bracket(kSendRead), wall_at(kDeparture)},
       {wall_at(kArrival, -hours(1)), bracket(kReceiveRead, -hours(1))},
       kWire},
      // A step between the arrival and its reading puts the arrival where it cannot be: the reading.
      {"stepped back after the arrival",
       {bracket(kSendRead), wall_at(kDeparture)},
       {wall_at(kArrival), bracket(kReceiveRead, -hours(1))},
       kReceiveRead - kDeparture},
      {"stepped forward after the arrival",
       {bracket(kSendRead), wall_at(kDeparture)},
       {wall_at(kArrival), bracket(kReceiveRead, hours(1))},
       kReceiveRead - kDeparture},
      // Without a stamp the reading around the call stands in for it.
      {"no stamps", {bracket(kSendRead), std::nullopt}, {std::nullopt, bracket(kReceiveRead)},
       kReceiveRead - (kSendRead + nanoseconds(60))},
      {"no departure stamp", {bracket(kSendRead), std::nullopt}, {wall_at(kArrival), bracket(kReceiveRead)},
       kArrival - (kSendRead + nanoseconds(60))},
      {"no arrival stamp", {bracket(kSendRead), wall_at(kDeparture)}, {std::nullopt, bracket(kReceiveRead)},
       kReceiveRead - kDeparture},
      // A departure before the send's reading can only be another request's.
      {"departure stamp before the send",
       {bracket(kSendRead), wall_at(kSendRead - microseconds(1))},
       {wall_at(kArrival), bracket(kReceiveRead)},
       kArrival - (kSendRead + nanoseconds(60))},
      {"reply read before the send's reading ended", {bracket(kSendRead), std::nullopt},
       {std::nullopt, bracket(kSendRead - microseconds(5))}, nanoseconds(0)},
  };
  for (const auto& [name, sent, received, expected] : cases) {
    const nanoseconds figure = round_trip(sent, received);
    // Where an offset has to be used, it is taken on the side that lengthens: at most the two
    // brackets' widths more.
    EXPECT_GE(figure, expected) << name;
    EXPECT_LE(figure, expected + nanoseconds(120)) << name;
  }
}

TEST(RoundTrip, NoStepMeansTheExactDifferenceOfTheStamps) {
  // Even with brackets wider than the round trip itself.
  const SendTimes sent{bracket(kSendRead - milliseconds(30), {}, milliseconds(30), {}), wall_at(kDeparture)};
  const ArrivalTimes received{wall_at(kArrival), bracket(kReceiveRead, {}, milliseconds(30), milliseconds(30))};
  EXPECT_EQ(round_trip(sent, received), kWire);
}

TEST(RoundTrip, ClockBracketHoldsTheWallClockBetweenItsMonotonicReads) {
  for (int i = 0; i < 100; ++i) {
    const ClockBracket first = read_clock_bracket();
    const ClockBracket second = read_clock_bracket();
    EXPECT_LE(first.before, first.after);
    EXPECT_LE(first.after, second.before);
    // Without a step in between, both clocks advanced alike, within what the brackets allow.
    const nanoseconds slack = (first.after - first.before) + (second.after - second.before);
    const nanoseconds drift = (second.wall - first.wall) - (second.before - first.before);
    EXPECT_LE(std::chrono::abs(drift), slack + microseconds(1));
  }
}

}  // namespace
}  // namespace quorvane::ping
