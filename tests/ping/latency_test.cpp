/*
 * Checks that latency_milliseconds turns a round trip into whole milliseconds by truncating, never
 * rounding up: 999999 ns gives 0 and 12.9 ms gives 12.
 */
#include "ping/latency.h"

#include <gtest/gtest.h>

namespace quorvane::ping {
namespace {

using std::chrono::nanoseconds;

// A round trip just under a whole millisecond still drops to the lower value, as the 999999 ns and
// 1.9999 s cases show.
TEST(LatencyMilliseconds, TruncatesTheDoubleSum) {
  struct Case {
    nanoseconds round_trip;
    std::int64_t milliseconds;
  };
  for (const auto& [round_trip, milliseconds] : std::initializer_list<Case>{
           {nanoseconds{0}, 0},
           {nanoseconds{999'999}, 0},
           {nanoseconds{1'000'000}, 1},
           {nanoseconds{12'900'000}, 12},
           {nanoseconds{1'999'900'000}, 1999},
           {nanoseconds{1'000'000'000}, 1000},
           {nanoseconds{1'001'000'000}, 1000},  // 1 + 0.001 in double is just below 1.001
           {nanoseconds{2'000'000'000}, 2000},
       }) {
    EXPECT_EQ(latency_milliseconds(round_trip), milliseconds) << round_trip.count() << " ns";
  }
}

}  // namespace
}  // namespace quorvane::ping
