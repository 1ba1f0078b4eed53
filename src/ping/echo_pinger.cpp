/*
 * Sends one echo request per ping call and awaits its reply through the client's reply table. The
 * entry is inserted before sending and taken out after a failed send or a time-out. The destructor
 * takes out the entry of the last request sent and claims any departure stamp still unclaimed.
 */
#include "ping/echo_pinger.h"

#include <string>

#include "ping/latency.h"
#include "platform/os_error.h"

namespace quorvane::ping {

EchoPinger::EchoPinger(IcmpClient& client, asio::ip::address peer, std::uint16_t identifier,
                       std::chrono::steady_clock::duration timeout)
    : client_(client), peer_(std::move(peer)), identifier_(identifier), timeout_(timeout) {}

EchoPinger::~EchoPinger() {
  // The taken entry is discarded; only its removal matters.
  if (last_sequence_) (void)client_.table().take({peer_, identifier_, *last_sequence_});
  if (departure_key_) (void)client_.departure(*departure_key_);  // a shared socket keeps no stamp of ours
}

asio::awaitable<Result<std::chrono::nanoseconds>> EchoPinger::ping(std::uint16_t sequence) {
  const ReplyKey key{peer_, identifier_, sequence};
  // Inserting before the send means that a reply handled while the send is awaited already finds
  // its entry.
  auto inserted = client_.table().insert(key);
  if (!inserted) co_return fail(inserted.error());
  const std::shared_ptr<ReplySlot> slot = std::move(inserted).value();

  const EchoRequest request(peer_.is_v4() ? IcmpFamily::v4 : IcmpFamily::v6, identifier_, sequence);
  const auto sent = co_await client_.send(peer_, request);
  if (sent.error) {
    (void)client_.table().take(key);
    co_return fail("io error: " + platform::os_error_text(sent.error.value()));
  }
  // Set only after a successful send, so the destructor touches nothing for a request that was
  // never sent.
  last_sequence_ = sequence;
  departure_key_ = sent.departure_key;

  switch (co_await slot->wait(timeout_)) {
    case ReplySlot::Outcome::reply: {
      const EchoReply& reply = *slot->reply();
      const SendTimes send_times{sent.read_before_send,
                                 departure_key_ ? client_.departure(*departure_key_) : std::nullopt};
      // The stamp is claimed once; resetting the key keeps the destructor from claiming it again.
      departure_key_.reset();
      const auto taken = round_trip(send_times, reply.times);
      // A thread that wakes late runs the ready receive before the expired timer; what arrived after
      // the time-out is still the time-out.
      if (taken <= timeout_) co_return taken;
      break;
    }
    case ReplySlot::Outcome::closed:
      co_return fail("Network error.");
    case ReplySlot::Outcome::timed_out:
      break;
  }
  (void)client_.table().take(key);
  // Example: with the 2-second default, a reply measured at 2.1 s ends here as "Request timeout
  // for icmp_seq 0".
  co_return fail("Request timeout for icmp_seq " + std::to_string(sequence));
}

asio::awaitable<Result<std::int64_t>> echo_latency(IcmpClient& client, asio::ip::address peer,
                                                   std::uint16_t identifier) {
  constexpr std::uint16_t kSequence = 0;
  Result<std::chrono::nanoseconds> round_trip = fail("");
  {
    EchoPinger pinger(client, std::move(peer), identifier);
    round_trip = co_await pinger.ping(kSequence);
  }  // the pinger goes before the caller releases the client
  if (!round_trip) co_return fail(round_trip.error());
  co_return latency_milliseconds(round_trip.value());
}

}  // namespace quorvane::ping
