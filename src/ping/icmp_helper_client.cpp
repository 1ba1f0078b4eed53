/*
 * Runs each probe through a helper child process over a local stream socket. probe hops onto the
 * service's one strand. There, probe_on_strand gets or starts the connection, registers an
 * AnswerSlot under a new ID and queues the request line, and send keeps one writer and one reader
 * coroutine running. read_answers puts each answer into the slot of its ID, and end() fails every
 * slot still waiting. The mutex lets helper_pid read connection_ from any thread.
 */
#include "ping/icmp_helper_client.h"

#include <unistd.h>

#include <atomic>
#include <map>
#include <string>
#include <string_view>
#include <tuple>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/execution/context.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <asio/local/stream_protocol.hpp>
#include <asio/query.hpp>
#include <asio/read_until.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>

#include "ping/helper_protocol.h"
#include "ping/queued_lines.h"
#include "platform/connected_child.h"
#include "platform/icmp_privilege_hint.h"
#include "platform/running_executable.h"

#ifndef QUORVANE_ICMP_HELPER_FROM_EXECUTABLE
#error "QUORVANE_ICMP_HELPER_FROM_EXECUTABLE: the helper's path relative to the program's folder"
#endif

namespace quorvane::ping {
namespace {

constexpr auto kNoThrow = asio::experimental::as_tuple(asio::use_awaitable);
constexpr std::string_view kEnded = "Network error.";

// The helper's answer when it could not open its raw socket for want of the capability.
bool refused_for_want_of_privilege(const Result<std::int64_t>& outcome) {
  // Only an error text with both this prefix and this suffix counts; any other error, or a
  // latency, gives false.
  return !outcome && outcome.error().starts_with("io error: ") && outcome.error().ends_with(" (os error 1)");
}

// One probe's wait for its answer; used on the client's strand only.
class AnswerSlot {
 public:
  // The timer never expires on its own; only the cancel in put wakes a waiter.
  explicit AnswerSlot(const asio::any_io_executor& executor)
      : waiter_(executor, std::chrono::steady_clock::time_point::max()) {}

  void put(Result<std::int64_t> outcome) {
    if (outcome_) return;
    outcome_.emplace(std::move(outcome));
    waiter_.cancel();
  }

  asio::awaitable<Result<std::int64_t>> wait() {
    while (!outcome_) (void)co_await waiter_.async_wait(kNoThrow);
    co_return std::move(*outcome_);
  }

 private:
  asio::steady_timer waiter_;
  std::optional<Result<std::int64_t>> outcome_;
};

}  // namespace

struct IcmpHelperClient::Connection {
  Connection(platform::ChildProcess child, asio::local::stream_protocol::socket to_child)
      : process(std::move(child)), socket(std::move(to_child)) {}

  // Every probe in flight ends with `kEnded`; the helper is killed and reaped with the connection.
  void end() {
    if (ended) return;
    ended = true;
    asio::error_code ignored;
    socket.close(ignored);
    // Moving the map out empties waiting before any slot is woken, so read_answers and later
    // lookups see no probe in flight.
    auto ending = std::move(waiting);
    for (auto& [id, slot] : ending) slot->put(fail(std::string(kEnded)));
  }

  platform::ChildProcess process;
  asio::local::stream_protocol::socket socket;
  std::map<std::uint64_t, std::shared_ptr<AnswerSlot>> waiting;
  std::string received;  // an answer not yet whole
  std::string outgoing;  // requests not yet written
  bool reading = false;
  bool writing = false;
  std::atomic<bool> ended = false;  // helper_pid() reads it from any thread
};

std::filesystem::path installed_icmp_helper() {
  const std::filesystem::path beside(QUORVANE_ICMP_HELPER_FROM_EXECUTABLE);
  const auto executable = platform::running_executable();
  if (!executable) return beside;
  return (executable.value().parent_path() / beside).lexically_normal();
}

IcmpHelperClient::IcmpHelperClient(asio::execution_context& context, std::filesystem::path helper)
    : asio::execution_context::service(context), helper_(std::move(helper)) {}

IcmpHelperClient::~IcmpHelperClient() = default;

IcmpHelperClient& IcmpHelperClient::of(const asio::any_io_executor& executor) {
  return asio::use_service<IcmpHelperClient>(asio::query(executor, asio::execution::context));
}

void IcmpHelperClient::shutdown() {
  const std::lock_guard lock(mutex_);
  if (connection_) connection_->end();
  connection_.reset();
}

std::optional<int> IcmpHelperClient::helper_pid() {
  const std::lock_guard lock(mutex_);
  if (!connection_ || connection_->ended) return std::nullopt;
  return connection_->process.pid();
}

IcmpHelperClient::Strand IcmpHelperClient::strand_for(const asio::any_io_executor& executor) {
  const std::lock_guard lock(mutex_);
  if (!strand_) strand_.emplace(asio::make_strand(executor));
  return *strand_;
}

Result<std::shared_ptr<IcmpHelperClient::Connection>> IcmpHelperClient::connection(const Strand& strand) {
  const std::lock_guard lock(mutex_);
  // A live connection is reused; one whose helper exited or whose socket ended is ended, failing
  // its waiting probes, and replaced by a new child.
  if (connection_ && !connection_->ended && connection_->process.running()) return connection_;
  if (connection_) connection_->end();
  auto child = platform::start_connected_child(helper_);
  if (!child) return fail(child.error());
  asio::local::stream_protocol::socket socket(strand);
  asio::error_code error;
  socket.assign(asio::local::stream_protocol(), child.value().socket, error);
  // On a failed assign the socket does not own the descriptor, so it is closed here.
  if (error) {
    ::close(child.value().socket);
    return fail(error.message());
  }
  connection_ = std::make_shared<Connection>(std::move(child.value().process), std::move(socket));
  return connection_;
}

// Reads while probes wait for their answers.
asio::awaitable<void> IcmpHelperClient::read_answers(std::shared_ptr<Connection> connection) {
  std::string& received = connection->received;
  // The loop stops once no probe waits, so an idle helper leaves nothing pending on the run time;
  // send starts a new reader with the next request.
  while (!connection->ended && !connection->waiting.empty()) {
    const auto [error, size] = co_await asio::async_read_until(
        connection->socket, asio::dynamic_buffer(received, kMaxAnswerLine), '\n', kNoThrow);
    if (error) break;  // the helper ended, or broke the protocol with an over-long line
    // size counts the line feed, so size - 1 drops it, e.g. "7 ms 12\n" with size 8 gives "7 ms
    // 12".
    const auto answer = parse_answer_line(std::string_view(received).substr(0, size - 1));
    received.erase(0, size);
    if (!answer) break;
    const auto entry = connection->waiting.find(answer.value().id);
    if (entry == connection->waiting.end()) continue;
    auto slot = std::move(entry->second);
    connection->waiting.erase(entry);
    slot->put(answer.value().outcome);
  }
  connection->reading = false;
  // Leaving with probes still waiting means the read failed or an answer did not parse, so those
  // probes are failed with kEnded.
  if (!connection->waiting.empty()) connection->end();
}

// Writes while requests are queued; a closed connection fails the write.
asio::awaitable<void> IcmpHelperClient::write_requests(std::shared_ptr<Connection> connection) {
  const asio::error_code error = co_await write_queued_lines(connection->socket, connection->outgoing);
  // A failed write ends the connection, which also fails the probes waiting on it.
  if (error) connection->end();
  connection->writing = false;
}

void IcmpHelperClient::send(const Strand& strand, const std::shared_ptr<Connection>& connection, std::string line) {
  connection->outgoing += line;
  // The flags allow one writer and one reader per connection; both run as coroutines on the
  // strand, so the flags need no lock.
  if (!connection->writing) {
    connection->writing = true;
    asio::co_spawn(strand, write_requests(connection), asio::detached);
  }
  if (!connection->reading) {
    connection->reading = true;
    asio::co_spawn(strand, read_answers(connection), asio::detached);
  }
}

asio::awaitable<Result<std::int64_t>> IcmpHelperClient::probe_on_strand(asio::ip::address peer) {
  const auto strand = co_await asio::this_coro::executor;
  const Strand own = strand_for(strand);
  auto connected = connection(own);
  if (!connected) {
    platform::explain_missing_icmp_privilege_once(helper_);
    co_return fail("io error: " + connected.error());
  }
  const std::shared_ptr<Connection> helper = std::move(connected).value();
  // IDs count up from 1 across connections, so an ID from an ended helper is never reused, and
  // take_id's refusal of 0 never hits a real request.
  const std::uint64_t id = ++last_id_;
  auto slot = std::make_shared<AnswerSlot>(strand);
  // The slot is registered before the request is queued, so the reader that send starts finds a
  // waiting probe and does not exit at once.
  helper->waiting.emplace(id, slot);
  send(own, helper, request_line({id, peer.to_string()}));
  auto outcome = co_await slot->wait();
  if (refused_for_want_of_privilege(outcome)) platform::explain_missing_icmp_privilege_once(helper_);
  co_return outcome;
}

asio::awaitable<Result<std::int64_t>> IcmpHelperClient::probe(asio::ip::address peer) {
  const Strand strand = strand_for(co_await asio::this_coro::executor);
  std::optional<Result<std::int64_t>> outcome;
  // Running on the service's strand keeps connection_, last_id_ and the connection's fields on one
  // strand; outcome lives in this frame, which waits for the spawned coroutine to finish.
  co_await asio::co_spawn(
      strand,
      [this, peer, &outcome]() -> asio::awaitable<void> { outcome.emplace(co_await probe_on_strand(peer)); },
      asio::use_awaitable);
  co_return std::move(*outcome);
}

}  // namespace quorvane::ping
