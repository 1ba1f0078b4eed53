#include "ping/icmp_client.h"

#include <array>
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
// Receive errors never end a probe; after this many in a row the loop waits for the next datagram.
constexpr int kErrorsInARow = 4;
// Stamps nobody claimed (a probe that timed out before its request left) are let go beyond this.
constexpr std::size_t kUnclaimedDepartures = 4096;
constexpr auto kNoThrow = asio::experimental::as_tuple(asio::use_awaitable);

asio::ip::icmp protocol_of(IcmpFamily family) {
  return family == IcmpFamily::v4 ? asio::ip::icmp::v4() : asio::ip::icmp::v6();
}
}  // namespace

struct IcmpClient::State {
  explicit State(const asio::any_io_executor& strand) : socket(strand), table(strand) {}

  asio::ip::icmp::socket socket;
  platform::IcmpSocketShape shape;
  ReplyTable table;
  std::optional<IdentifierAlias> alias;
  // The kernel keys each departure stamp with the count of the socket's requests before it.
  std::uint32_t requests_sent = 0;
  std::map<std::uint32_t, WallStamp> departures;
  bool stopping = false;

  void take_departure(std::uint32_t key, WallStamp stamp) {
    // A kernel that counted a request whose send failed keys every later stamp higher than we do; a
    // key not yet handed out can only be the last request's.
    if (key >= requests_sent && requests_sent > 0) {
      departures[requests_sent - 1] = stamp;
      requests_sent = key + 1;
      return;
    }
    departures[key] = stamp;
    if (departures.size() > kUnclaimedDepartures) departures.erase(departures.begin());
  }
};

// Takes everything there is, so the edge-triggered readiness of the next wait means something new.
// True when a receive failed: a datagram socket reports an error report waiting in its error queue
// that way, once.
bool IcmpClient::drain(State& state, std::span<std::uint8_t> buffer, bool from_error_queue,
                       std::optional<std::uint32_t> until_departure) {
  bool failed = false;
  int errors = 0;
  while (!state.stopping && errors < kErrorsInARow) {
    platform::IcmpReceipt receipt;
    const asio::error_code error = platform::receive_icmp(state.socket, buffer, from_error_queue, receipt);
    if (error == asio::error::would_block) break;
    if (error) {
      failed = true;
      ++errors;
      continue;
    }
    errors = 0;
    if (receipt.departure_key) {
      if (receipt.kernel_stamp) state.take_departure(*receipt.departure_key, *receipt.kernel_stamp);
      if (until_departure && state.departures.count(*until_departure) != 0) break;
      continue;
    }
    const ArrivalTimes times{receipt.kernel_stamp, read_clock_bracket()};
    const auto data = buffer.first(receipt.size);
    if (!from_error_queue) {
      hand_over_datagram(state.table, {data, receipt.source, times}, state.shape.ipv4_header_included, state.alias);
    } else if (receipt.report) {
      hand_over_report(state.table, {receipt.report->type, receipt.report->code, data, receipt.source, times},
                       state.alias);
    }
  }
  return failed;
}

asio::awaitable<void> IcmpClient::receive_loop(std::shared_ptr<State> state) {
  std::array<std::uint8_t, kReceiveBufferSize> buffer;
  // A raw socket's error queue holds only departure stamps, which wake the socket as they come; a ping
  // socket's is read only when a receive says it holds a report: one system call less for every reply.
  const bool stamps_only_queue = state->shape.kind == platform::IcmpSocketKind::raw && state->shape.departure_stamps;
  while (!state->stopping) {
    if (drain(*state, buffer, false) && state->shape.reports_in_error_queue) {
      drain(*state, buffer, true);
      continue;
    }
    if (stamps_only_queue) drain(*state, buffer, true);
    if (state->stopping) break;
    (void)co_await state->socket.async_wait(asio::socket_base::wait_read, kNoThrow);
  }
  state->table.close_all();
}

Result<IcmpClient> IcmpClient::start(const asio::any_io_executor& strand, std::shared_ptr<State> state,
                                     Result<platform::IcmpSocketShape> shape) {
  if (!shape) return fail(shape.error());
  state->shape = shape.value();
  asio::co_spawn(strand, receive_loop(state), asio::detached);
  return IcmpClient(std::move(state));
}

Result<std::optional<IcmpClient>> IcmpClient::open_ping(const asio::any_io_executor& strand, IcmpFamily family,
                                                        const platform::IdentifierDraw& draw) {
  auto state = std::make_shared<State>(strand);
  auto shape = platform::open_ping_socket(state->socket, protocol_of(family), draw);
  if (!shape) return fail(shape.error());
  if (!shape.value()) return std::optional<IcmpClient>();
  auto client = start(strand, std::move(state), *shape.value());
  if (!client) return fail(client.error());
  return std::optional<IcmpClient>(std::move(client).value());
}

Result<IcmpClient> IcmpClient::open_raw(const asio::any_io_executor& strand, IcmpFamily family) {
  auto state = std::make_shared<State>(strand);
  auto shape = platform::open_raw_icmp_socket(state->socket, protocol_of(family));
  return start(strand, std::move(state), std::move(shape));
}

IcmpClient::~IcmpClient() {
  if (!state_) return;
  state_->stopping = true;
  asio::error_code ignored;
  state_->socket.close(ignored);
}

ReplyTable& IcmpClient::table() { return state_->table; }

platform::IcmpSocketKind IcmpClient::kind() const { return state_->shape.kind; }

std::optional<std::uint16_t> IcmpClient::own_identifier() const { return state_->shape.own_identifier; }

std::optional<WallStamp> IcmpClient::departure(std::uint32_t key) {
  // A stamp that was not there at the send waits in the error queue, which the loop reads only when
  // the socket says so.
  if (state_->departures.count(key) == 0) {
    std::array<std::uint8_t, kReceiveBufferSize> buffer;
    drain(*state_, buffer, true, key);
  }
  const auto entry = state_->departures.find(key);
  if (entry == state_->departures.end()) return std::nullopt;
  const WallStamp stamp = entry->second;
  state_->departures.erase(entry);
  return stamp;
}

asio::awaitable<IcmpClient::SendOutcome> IcmpClient::send(const asio::ip::address& peer, const EchoRequest& request) {
  if (state_->shape.own_identifier) {
    state_->alias = IdentifierAlias{*state_->shape.own_identifier, request.identifier()};
  }
  // Straight to the system first; only a socket that is not writable is waited on.
  SendOutcome outcome;
  while (true) {
    outcome.read_before_send = read_clock_bracket();
    outcome.error = platform::send_icmp(state_->socket, request.bytes(), peer);
    if (outcome.error != asio::error::would_block) break;
    std::tie(outcome.error) = co_await state_->socket.async_wait(asio::socket_base::wait_write, kNoThrow);
    if (outcome.error) break;
  }
  if (outcome.error) co_return outcome;
  std::array<std::uint8_t, kReceiveBufferSize> buffer;
  if (state_->shape.departure_stamps) {
    outcome.departure_key = state_->requests_sent++;
    // The stamp is queued before the send returns (only a packet held back for address resolution
    // leaves later).
    drain(*state_, buffer, true, outcome.departure_key);
  }
  // A host on this machine answers within the send, so a burst of requests on a shared socket would
  // pile its answers up beyond the socket's buffer before the receive loop's next turn.
  if (state_->shape.kind == platform::IcmpSocketKind::raw) drain(*state_, buffer, false);
  co_return outcome;
}

}  // namespace quorvane::ping
