#include "ping/icmp_client.h"

#include <array>
#include <optional>
#include <tuple>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <asio/ip/icmp.hpp>
#include <asio/use_awaitable.hpp>

#include "ping/echo_receiver.h"
#include "ping/raw_socket_filters.h"
#include "ping/receive_time.h"

namespace quorvane::ping {

namespace {
constexpr std::size_t kReceiveBufferSize = 2048;
// Receive errors never end a probe; after this many in a row the loop waits for the next datagram.
constexpr int kErrorsInARow = 4;
constexpr auto kNoThrow = asio::experimental::as_tuple(asio::use_awaitable);
}  // namespace

struct IcmpClient::State {
  explicit State(const asio::any_io_executor& strand) : socket(strand), table(strand) {}

  asio::ip::icmp::socket socket;
  platform::IcmpSocketShape shape;
  RawSocketFilters* filters = nullptr;  // set for a raw socket, which it knows until closed
  ReplyTable table;
  std::optional<IdentifierAlias> alias;
  std::optional<MonotonicInstant> departure;
  bool stopping = false;
};

// Takes everything there is, so the edge-triggered readiness of the next wait means something new.
// True when a receive failed: a datagram socket reports an error report waiting in its error queue
// that way, once.
bool IcmpClient::drain(State& state, std::span<std::uint8_t> buffer, bool from_error_queue, bool until_departure) {
  bool failed = false;
  int errors = 0;
  while (!state.stopping && errors < kErrorsInARow) {
    platform::IcmpReceipt receipt;
    const asio::error_code error = platform::receive_icmp(state.socket, buffer, from_error_queue, receipt);
    const ClockReading read_back = read_clocks();
    if (error == asio::error::would_block) break;
    if (error) {
      failed = true;
      ++errors;
      continue;
    }
    errors = 0;
    const ArrivalTimes times{receive_instant(receipt.kernel_stamp, read_back), read_back.monotonic};
    const auto data = buffer.first(receipt.size);
    if (!from_error_queue) {
      hand_over_datagram(state.table, {data, receipt.source, times}, state.shape.ipv4_header_included, state.alias);
    } else if (receipt.departure) {
      if (receipt.kernel_stamp) state.departure = times.received_at;
      if (until_departure) break;
    } else if (receipt.report) {
      hand_over_report(state.table, {receipt.report->type, receipt.report->code, data, receipt.source, times},
                       state.alias);
    }
  }
  return failed;
}

asio::awaitable<void> IcmpClient::receive_loop(std::shared_ptr<State> state) {
  std::array<std::uint8_t, kReceiveBufferSize> buffer;
  while (!state->stopping) {
    // The error queue is read only when a receive says it holds something: one system call less for
    // every reply.
    if (drain(*state, buffer, false) && state->shape.reports_in_error_queue) {
      drain(*state, buffer, true);
      continue;
    }
    if (state->stopping) break;
    (void)co_await state->socket.async_wait(asio::socket_base::wait_read, kNoThrow);
  }
  state->table.close_all();
}

Result<IcmpClient> IcmpClient::open(const asio::any_io_executor& strand, IcmpFamily family, std::uint16_t identifier,
                                    const platform::IdentifierRedraw& redraw) {
  auto state = std::make_shared<State>(strand);
  auto shape = platform::open_icmp_socket(
      state->socket, family == IcmpFamily::v4 ? asio::ip::icmp::v4() : asio::ip::icmp::v6(), identifier, redraw);
  if (!shape) return fail(shape.error());
  state->shape = shape.value();
  if (state->shape.kind == platform::IcmpSocketKind::raw) {
    state->filters = &RawSocketFilters::of(strand);
    state->filters->opened(state->socket, family, identifier);
  }
  asio::co_spawn(strand, receive_loop(state), asio::detached);
  return IcmpClient(std::move(state));
}

IcmpClient::~IcmpClient() {
  if (!state_) return;
  state_->stopping = true;
  if (state_->filters) state_->filters->closing(state_->socket);
  asio::error_code ignored;
  state_->socket.close(ignored);
}

ReplyTable& IcmpClient::table() { return state_->table; }

platform::IcmpSocketKind IcmpClient::kind() const { return state_->shape.kind; }

std::optional<std::uint16_t> IcmpClient::own_identifier() const { return state_->shape.own_identifier; }

// The departure stamp is queued before the send returns (only a packet held back for address
// resolution leaves later). Moved onto the monotonic clock with the clocks read now, it stays where it
// is whatever the wall clock does before the reply comes.
void IcmpClient::take_departure() {
  std::array<std::uint8_t, kReceiveBufferSize> buffer;
  drain(*state_, buffer, true, true);
}

std::optional<std::chrono::steady_clock::time_point> IcmpClient::departure() {
  // A stamp that was not there at the send waits in the error queue, which the loop reads only when
  // a receive says so.
  if (!state_->departure) {
    std::array<std::uint8_t, kReceiveBufferSize> buffer;
    drain(*state_, buffer, true);
  }
  return state_->departure;
}

asio::awaitable<IcmpClient::SendOutcome> IcmpClient::send(const asio::ip::address& peer, const EchoRequest& request) {
  if (state_->shape.own_identifier) {
    state_->alias = IdentifierAlias{*state_->shape.own_identifier, request.identifier()};
  }
  state_->departure.reset();  // an earlier request's stamp says nothing about this one
  // Straight to the system first; only a socket that is not writable is waited on.
  SendOutcome outcome;
  while (true) {
    outcome.sent_at = std::chrono::steady_clock::now();
    outcome.error = platform::send_icmp(state_->socket, request.bytes(), peer);
    if (outcome.error != asio::error::would_block) break;
    std::tie(outcome.error) = co_await state_->socket.async_wait(asio::socket_base::wait_write, kNoThrow);
    if (outcome.error) break;
  }
  if (!outcome.error) take_departure();
  co_return outcome;
}

}  // namespace quorvane::ping
