#include "ping/echo_pinger.h"

#include <string>

#include <asio/experimental/deferred.hpp>
#include <asio/experimental/parallel_group.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include "platform/os_error.h"

namespace quorvane::ping {
namespace {

std::chrono::nanoseconds round_trip(std::chrono::steady_clock::time_point sent_at,
                                    std::chrono::steady_clock::time_point received_at) {
  if (received_at <= sent_at) return std::chrono::nanoseconds{0};
  return std::chrono::duration_cast<std::chrono::nanoseconds>(received_at - sent_at);
}

}  // namespace

EchoPinger::EchoPinger(IcmpClient& client, asio::ip::address peer, std::uint16_t identifier,
                       std::chrono::steady_clock::duration timeout)
    : client_(client), peer_(std::move(peer)), identifier_(identifier), timeout_(timeout) {}

EchoPinger::~EchoPinger() {
  if (last_sequence_) (void)client_.table().take({peer_, identifier_, *last_sequence_});
}

asio::awaitable<Result<std::chrono::nanoseconds>> EchoPinger::ping(std::uint16_t sequence) {
  const ReplyKey key{peer_, identifier_, sequence};
  auto inserted = client_.table().insert(key);
  if (!inserted) co_return fail(inserted.error());
  const std::shared_ptr<ReplySlot> slot = std::move(inserted).value();

  const EchoRequest request(peer_.is_v4() ? IcmpFamily::v4 : IcmpFamily::v6, identifier_, sequence);
  if (const auto error = co_await client_.send(peer_, request)) {
    (void)client_.table().take(key);
    co_return fail("io error: " + platform::os_error_text(error.value()));
  }
  const auto sent_at = std::chrono::steady_clock::now();
  last_sequence_ = sequence;

  asio::steady_timer timer(co_await asio::this_coro::executor, timeout_);
  auto [order, receive_error, reply, timer_error] =
      co_await asio::experimental::make_parallel_group(slot->async_receive(asio::experimental::deferred),
                                                       timer.async_wait(asio::experimental::deferred))
          .async_wait(asio::experimental::wait_for_one(), asio::use_awaitable);
  (void)timer_error;
  if (!receive_error) co_return round_trip(sent_at, reply.received_at);
  if (order[0] == 0) co_return fail("Network error.");  // the slot was closed without a reply

  // The slot is looked at before the timer: a reply that came as the time ran out still counts.
  std::optional<EchoReply> late;
  (void)slot->try_receive([&late](asio::error_code error, EchoReply value) {
    if (!error) late = std::move(value);
  });
  if (late) co_return round_trip(sent_at, late->received_at);
  (void)client_.table().take(key);
  co_return fail("Request timeout for icmp_seq " + std::to_string(sequence));
}

}  // namespace quorvane::ping
