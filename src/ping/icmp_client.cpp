#include "ping/icmp_client.h"

#include <array>
#include <chrono>
#include <optional>
#include <tuple>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <asio/ip/icmp.hpp>
#include <asio/use_awaitable.hpp>

#include "ping/echo_receiver.h"

namespace quorvane::ping {

namespace {
constexpr std::size_t kReceiveBufferSize = 2048;
constexpr auto kNoThrow = asio::experimental::as_tuple(asio::use_awaitable);
}  // namespace

struct IcmpClient::State {
  explicit State(const asio::any_io_executor& strand) : socket(strand), table(strand) {}

  asio::ip::icmp::socket socket;
  platform::IcmpSocketShape shape;
  ReplyTable table;
  std::optional<IdentifierAlias> alias;
  bool stopping = false;
};

asio::awaitable<void> IcmpClient::receive_loop(std::shared_ptr<State> state) {
  std::array<std::uint8_t, kReceiveBufferSize> buffer;
  asio::ip::icmp::endpoint sender;
  while (!state->stopping) {
    auto [error, size] = co_await state->socket.async_receive_from(asio::buffer(buffer), sender, kNoThrow);
    const auto received_at = std::chrono::steady_clock::now();
    if (state->stopping) break;
    if (error) continue;  // receive errors never end a probe
    hand_over_datagram(state->table, {std::span(buffer.data(), size), sender.address(), received_at},
                       state->shape.ipv4_header_included, state->alias);
  }
  state->table.close_all();
}

Result<IcmpClient> IcmpClient::open(const asio::any_io_executor& strand, IcmpFamily family) {
  auto state = std::make_shared<State>(strand);
  auto shape = platform::open_icmp_socket(
      state->socket, family == IcmpFamily::v4 ? asio::ip::icmp::v4() : asio::ip::icmp::v6());
  if (!shape) return fail(shape.error());
  state->shape = shape.value();
  asio::co_spawn(strand, receive_loop(state), asio::detached);
  return IcmpClient(std::move(state));
}

IcmpClient::~IcmpClient() {
  if (!state_) return;
  state_->stopping = true;
  asio::error_code ignored;
  state_->socket.close(ignored);
}

ReplyTable& IcmpClient::table() { return state_->table; }

platform::IcmpSocketKind IcmpClient::kind() const { return state_->shape.kind; }

asio::awaitable<asio::error_code> IcmpClient::send(const asio::ip::address& peer,
                                                   const EchoRequest& request) {
  if (state_->shape.own_identifier) {
    state_->alias = IdentifierAlias{*state_->shape.own_identifier, request.identifier()};
  }
  const auto bytes = request.bytes();
  const asio::ip::icmp::endpoint peer_endpoint(peer, 0);
  // Straight to the system first; only a socket that is not writable is waited on.
  asio::error_code error;
  while (true) {
    state_->socket.send_to(asio::buffer(bytes.data(), bytes.size()), peer_endpoint, 0, error);
    if (error != asio::error::would_block) break;
    std::tie(error) = co_await state_->socket.async_wait(asio::socket_base::wait_write, kNoThrow);
    if (error) break;
  }
  co_return error;
}

}  // namespace quorvane::ping
