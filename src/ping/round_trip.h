#pragma once
// A probe's round trip from the kernel's stamps of its request leaving and its reply arriving.
//
// The kernel stamps on the wall clock, which can be stepped (by a person, by time synchronisation) at
// any moment; the monotonic clock never is, and between steps both run at the same rate. So the offset
// between the two clocks is read around the send and again around the receive, each time as a bracket
// (monotonic, wall, monotonic) whose width bounds what a preemption between the reads can hide:
// - when the two offsets agree within their brackets, no step came between, and the figure is the
//   plain difference of the two kernel stamps, whatever the reads themselves were delayed by;
// - when they disagree, each stamp is moved onto the monotonic clock with the offset read nearest it,
//   on the side that can only lengthen the figure, never shorten it.
// An instant without a stamp, or whose stamp lands outside what the reads allow (a step between the
// arrival and its reading), is the reading itself: the send's before it, the receive's after it.

#include <chrono>
#include <optional>

namespace quorvane::ping {

using MonotonicInstant = std::chrono::steady_clock::time_point;
using WallStamp = std::chrono::nanoseconds;  // the wall clock since the epoch

// The wall clock read between two reads of the monotonic clock.
struct ClockBracket {
  MonotonicInstant before;
  WallStamp wall;
  MonotonicInstant after;
};

// A bracket narrow enough to trust, or the narrowest of a few tries when every one was held up.
ClockBracket read_clock_bracket();

struct SendTimes {
  ClockBracket read_before_send;        // read right before the request was handed to the system
  std::optional<WallStamp> departure;   // the kernel's stamp of the request reaching the device's queue
};

struct ArrivalTimes {
  std::optional<WallStamp> arrival;     // the kernel's receive stamp
  ClockBracket read_after_receive;      // read right after the reply was taken from the socket
};

// Never negative.
std::chrono::nanoseconds round_trip(const SendTimes& sent, const ArrivalTimes& received);

}  // namespace quorvane::ping
