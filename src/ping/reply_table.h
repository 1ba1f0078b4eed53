#pragma once
// The table of awaited replies that a client shares between its pingers and its receive loop.
// Whichever side removes an entry first owns its slot.

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>

#include <asio/any_io_executor.hpp>
#include <asio/experimental/concurrent_channel.hpp>
#include <asio/ip/address.hpp>

#include "common/result.h"
#include "ping/echo_decode.h"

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
  std::chrono::steady_clock::time_point received_at;
};

// One-shot: holds at most one reply, so the receive loop never waits on it. Closing it without a
// reply tells the waiting pinger that no reply will come.
using ReplySlot = asio::experimental::concurrent_channel<void(asio::error_code, EchoReply)>;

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
