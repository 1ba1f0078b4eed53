#pragma once
// The table of awaited replies that a client shares between its pingers and its receive loop.
// Whichever side removes an entry first owns its slot.

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <tuple>

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <asio/ip/address.hpp>
#include <asio/steady_timer.hpp>

#include "common/result.h"
#include "ping/echo_decode.h"
#include "ping/round_trip.h"

namespace quorvane::ping {

struct ReplyKey {
  asio::ip::address peer;
  std::uint16_t identifier = 0;
  std::uint16_t sequence = 0;

  friend bool operator<(const ReplyKey& a, const ReplyKey& b) {
    return std::tie(a.peer, a.identifier, a.sequence) < std::tie(b.peer, b.identifier, b.sequence);
  }
};

struct EchoReply {
  EchoMessage message;
  ArrivalTimes times;
};

// One-shot: the receive loop puts at most one reply into it, or closes it; the pinger waits for either
// up to its time-out. Used on the client's strand only, so the waiter is a plain timer.
class ReplySlot {
 public:
  enum class Outcome { reply, closed, timed_out };

  explicit ReplySlot(const asio::any_io_executor& executor)
      : waiter_(executor, std::chrono::steady_clock::time_point::max()) {}

  void put(EchoReply reply) {
    if (reply_ || closed_) return;
    reply_ = std::move(reply);
    waiter_.cancel();
  }
  void close() {
    closed_ = true;
    waiter_.cancel();
  }
  bool is_open() const { return !closed_; }
  const std::optional<EchoReply>& reply() const { return reply_; }

  // Until a reply is put or the slot is closed, at most `timeout`. The slot is looked at before the
  // timer: a reply that came as the time ran out still counts.
  asio::awaitable<Outcome> wait(std::chrono::steady_clock::duration timeout);

 private:
  asio::steady_timer waiter_;
  std::optional<EchoReply> reply_;
  bool closed_ = false;
};

class ReplyTable {
 public:
  explicit ReplyTable(asio::any_io_executor executor) : executor_(std::move(executor)) {}

  // A fresh slot for the key; "Multiple identical request" when the key is awaited already.
  Result<std::shared_ptr<ReplySlot>> insert(const ReplyKey& key);
  // Removes the entry and hands back its slot (null when there was none).
  std::shared_ptr<ReplySlot> take(const ReplyKey& key);
  // Removes every entry and closes its slot.
  void close_all();

 private:
  asio::any_io_executor executor_;
  std::mutex mutex_;
  std::map<ReplyKey, std::shared_ptr<ReplySlot>> slots_;
};

}  // namespace quorvane::ping
