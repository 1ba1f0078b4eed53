#pragma once
// The receive instant of a reply on the probe's clock (the monotonic one), from the kernel's receive
// timestamp of the datagram, which the kernel takes on the wall clock.
//
// The wall clock can be stepped (by a person, by time synchronisation) at any moment, the monotonic
// clock never; between steps both run at the same rate. So the kernel's stamp is moved onto the
// monotonic clock with the offset between the two clocks read right after the datagram was taken from
// the socket, not at the send: a step between the send and the datagram's arrival then changes
// nothing. Only a step between the arrival and that reading (the short time the datagram waited in
// the socket) can shift the result; it is caught wherever it puts the arrival after the reading or
// before the send, and the probe then falls back to the reading itself. A step smaller than that
// wait can go unnoticed, but the figure still lies between 0 and the reading's round trip.

#include <chrono>
#include <optional>

namespace quorvane::ping {

using MonotonicInstant = std::chrono::steady_clock::time_point;

// Both clocks read one right after the other.
struct ClockReading {
  MonotonicInstant monotonic;
  std::chrono::nanoseconds wall;  // since the epoch
};

ClockReading read_clocks();

// The kernel's stamp (wall clock since the epoch) on the monotonic clock, or the reading's monotonic
// instant when there is no stamp or the stamp lies after the reading (the wall clock stepped back).
MonotonicInstant receive_instant(std::optional<std::chrono::nanoseconds> kernel_stamp, const ClockReading& read_back);

// The kernel's stamp of the request leaving (on the monotonic clock) where there is one and it lies
// between the instant read before the send and the reply's arrival, as it must; otherwise that
// instant read before the send.
MonotonicInstant send_instant(MonotonicInstant read_before_send, std::optional<MonotonicInstant> departure,
                              MonotonicInstant received_at);

// Never negative: `received_at - sent_at`, or, when the receive instant lies before the send (only a
// step of the wall clock can do that once the send instant is read before the send), the round trip
// up to the reading `read_at`, 0 if that too is not later than the send.
std::chrono::nanoseconds round_trip(MonotonicInstant sent_at, MonotonicInstant received_at, MonotonicInstant read_at);

}  // namespace quorvane::ping
