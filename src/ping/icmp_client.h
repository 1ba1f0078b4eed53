#pragma once
// One ICMP or ICMPv6 client: its own socket, its table of awaited replies and its receive loop.
// A client is created, used and dropped on one strand; the loop runs on the same strand, so the
// socket is never touched from two threads at once.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <asio/error_code.hpp>
#include <asio/ip/address.hpp>

#include "common/result.h"
#include "ping/echo_request.h"
#include "ping/reply_table.h"
#include "platform/icmp_socket.h"

namespace quorvane::ping {

class IcmpClient {
 public:
  // Opens the socket for requests carrying `identifier` and starts the receive loop on `strand`.
  // Where the system refuses the identifier, `redraw` names the next (platform::open_icmp_socket).
  // The error text is the system's.
  static Result<IcmpClient> open(const asio::any_io_executor& strand, IcmpFamily family, std::uint16_t identifier,
                                 const platform::IdentifierRedraw& redraw = {});

  IcmpClient(IcmpClient&&) noexcept = default;
  IcmpClient& operator=(IcmpClient&&) = delete;
  // Stops the receive loop and closes the socket (on the strand).
  ~IcmpClient();

  ReplyTable& table();
  platform::IcmpSocketKind kind() const;
  // The identifier the requests carry on the wire: the one asked for, or the system's pick.
  std::optional<std::uint16_t> own_identifier() const;

  struct SendOutcome {
    asio::error_code error;
    // Read immediately before the request that went out was handed to the system.
    std::chrono::steady_clock::time_point sent_at;
  };
  // One datagram to the peer, port 0; waits while the socket is not writable.
  asio::awaitable<SendOutcome> send(const asio::ip::address& peer, const EchoRequest& request);

  // The kernel's stamp of the last request reaching its device's queue, on the monotonic clock, where
  // the system gives one.
  std::optional<std::chrono::steady_clock::time_point> departure();

 private:
  struct State;
  static asio::awaitable<void> receive_loop(std::shared_ptr<State> state);
  static bool drain(State& state, std::span<std::uint8_t> buffer, bool from_error_queue, bool until_departure = false);
  void take_departure();
  explicit IcmpClient(std::shared_ptr<State> state) : state_(std::move(state)) {}

  std::shared_ptr<State> state_;
};

}  // namespace quorvane::ping
