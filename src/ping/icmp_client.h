#pragma once
// One ICMP or ICMPv6 client: its socket, its table of awaited replies and its receive loop. A probe's
// ping socket belongs to one client of its own; the probe helper's raw socket of a family belongs to
// one client that all its probes share. A client is created, used and dropped on one strand; the loop
// runs on the same strand, so the socket is never touched from two threads at once.

#include <cstdint>
#include <map>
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
#include "ping/round_trip.h"
#include "platform/icmp_socket.h"

namespace quorvane::ping {

class IcmpClient {
 public:
  // A ping socket for requests carrying the identifier `draw` names (platform::open_ping_socket), and
  // its receive loop on `strand`; nullopt when the system grants this user no ping socket. The error
  // text is the system's.
  static Result<std::optional<IcmpClient>> open_ping(const asio::any_io_executor& strand, IcmpFamily family,
                                                     const platform::IdentifierDraw& draw);
  // A raw socket for requests of any identifier (CAP_NET_RAW effective for the call).
  static Result<IcmpClient> open_raw(const asio::any_io_executor& strand, IcmpFamily family);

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
    ClockBracket read_before_send;  // of the attempt that went out
    // Names the request's departure stamp, where the socket gives stamps.
    std::optional<std::uint32_t> departure_key;
  };
  // One datagram to the peer, port 0; waits while the socket is not writable.
  asio::awaitable<SendOutcome> send(const asio::ip::address& peer, const EchoRequest& request);

  // The kernel's stamp of request `key` reaching its device's queue, handed out once.
  std::optional<WallStamp> departure(std::uint32_t key);

 private:
  struct State;
  static asio::awaitable<void> receive_loop(std::shared_ptr<State> state);
  static bool drain(State& state, std::span<std::uint8_t> buffer, bool from_error_queue,
                    std::optional<std::uint32_t> until_departure = std::nullopt);
  static Result<IcmpClient> start(const asio::any_io_executor& strand, std::shared_ptr<State> state,
                                  Result<platform::IcmpSocketShape> shape);
  explicit IcmpClient(std::shared_ptr<State> state) : state_(std::move(state)) {}

  std::shared_ptr<State> state_;
};

}  // namespace quorvane::ping
