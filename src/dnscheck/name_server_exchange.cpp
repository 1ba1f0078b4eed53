/*
 * Sends one encoded query to one name server and turns what comes back into an ExchangeResult: a
 * decoded response, or an I/O, protocol or time-out error. exchange races the per-transport
 * coroutine against a steady timer. The UDP path waits on a connected socket and passes over any
 * datagram that udp_answer does not match to the query. The TCP path writes a two-byte length
 * prefix with the message and hands the stream to read_tcp_answer. Both paths compare the message
 * ID and the question before a response is accepted.
 */
#include "dnscheck/name_server_exchange.h"

#include <array>
#include <asio/buffer.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <asio/experimental/awaitable_operators.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/ip/udp.hpp>
#include <asio/read.hpp>
#include <asio/steady_timer.hpp>
#include <asio/this_coro.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>
#include <memory>

#include "platform/os_error.h"

namespace quorvane::dnscheck {
namespace {

// Completion token that delivers the error code as the first tuple element instead of throwing, so
// each step can map a failure to an ExchangeResult.
constexpr auto kNoThrow = asio::experimental::as_tuple(asio::use_awaitable);
// The largest size a two-byte TCP length prefix can state, used as the size of the UDP receive
// buffer.
constexpr std::size_t kLargestMessage = 65535;

// Errors of the system category get their text from the platform's OS error text; other
// categories, such as end of file, use the error_code's own message.
ExchangeResult io_failure(const asio::error_code& error) {
  const bool os_code = error.category() == asio::system_category();
  return {std::nullopt, ResolveError::io(os_code ? platform::os_error_text(error.value()) : error.message())};
}

// Any decode status other than ok becomes a protocol error carrying the status text, with no
// response.
ExchangeResult decoded(std::span<const std::uint8_t> message) {
  DnsResponse response;
  const auto status = decode_response(message, response);
  if (status != DecodeStatus::ok) return {std::nullopt, ResolveError::protocol(decode_status_text(status))};
  return {std::move(response), {}};
}

asio::awaitable<ExchangeResult> exchange_udp(asio::ip::udp::endpoint server, const PendingQuery& query) {
  asio::ip::udp::socket socket(co_await asio::this_coro::executor);
  asio::error_code error;
  socket.open(server.protocol(), error);
  if (!error) socket.connect(server, error);  // a connected socket takes datagrams from the server only
  if (error) co_return io_failure(error);
  if (auto [sent_error, sent] = co_await socket.async_send(asio::buffer(query.message), kNoThrow);
      sent_error) {
    co_return io_failure(sent_error);
  }
  // Held on the heap rather than in the coroutine frame, and reused for every datagram of the
  // wait.
  const std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[kLargestMessage]);
  for (;;) {
    auto [receive_error, size] =
        co_await socket.async_receive(asio::buffer(buffer.get(), kLargestMessage), kNoThrow);
    // A socket error ends the exchange at once; a datagram that does not match never does.
    if (receive_error) co_return io_failure(receive_error);
    // A stray datagram (an old answer, another query's, a forged one) is passed over; the wait goes on.
    if (auto answer = udp_answer({buffer.get(), size}, query)) co_return std::move(*answer);
  }
}

asio::awaitable<ExchangeResult> exchange_tcp(asio::ip::tcp::endpoint server, const PendingQuery& query) {
  asio::ip::tcp::socket socket(co_await asio::this_coro::executor);
  if (auto [error] = co_await socket.async_connect(server, kNoThrow); error) co_return io_failure(error);
  const std::size_t size = query.message.size();
  // Length prefix in network byte order: a 300-byte query gives the bytes 0x01, 0x2C.
  const std::array<std::uint8_t, 2> length_prefix{static_cast<std::uint8_t>(size >> 8),
                                                  static_cast<std::uint8_t>(size & 0xFF)};
  // Prefix and message go out through one gathered async_write.
  const std::array<asio::const_buffer, 2> request{asio::buffer(length_prefix), asio::buffer(query.message)};
  if (auto [error, sent] = co_await asio::async_write(socket, request, kNoThrow); error)
    co_return io_failure(error);
  // Moving into a generic stream socket lets read_tcp_answer take any stream, not a TCP socket
  // alone.
  asio::generic::stream_protocol::socket stream(std::move(socket));
  co_return co_await read_tcp_answer(stream, query);
}

}  // namespace

// The question repeats name and type with class IN; the answer checks compare the response against
// it.
PendingQuery PendingQuery::of(std::uint16_t id, const DnsName& name, RecordType type) {
  return {id, {name, type, kClassIn}, encode_query(id, name, type)};
}

std::optional<ExchangeResult> udp_answer(std::span<const std::uint8_t> datagram, const PendingQuery& query) {
  std::uint16_t answer_id = 0;
  // A datagram too short to carry an ID, or with another ID, is not this query's answer, so
  // nullopt keeps the wait going.
  if (!peek_message_id(datagram, answer_id) || answer_id != query.id) return std::nullopt;
  ExchangeResult result = decoded(datagram);
  // A decode failure is returned and ends the wait; only a decoded response to another question is
  // passed over.
  if (result.response && !answers_question(*result.response, query.question)) return std::nullopt;
  return result;
}

asio::awaitable<ExchangeResult> read_tcp_answer(asio::generic::stream_protocol::socket& stream,
                                                const PendingQuery& query) {
  std::array<std::uint8_t, 2> answer_length{};
  if (auto [error, got] = co_await asio::async_read(stream, asio::buffer(answer_length), kNoThrow); error) {
    co_return io_failure(error);
  }
  // Big-endian length from the prefix; a prefix of zero gives an empty message, which decoding
  // then judges.
  std::vector<std::uint8_t> message(static_cast<std::size_t>(answer_length[0] << 8 | answer_length[1]));
  if (auto [error, got] = co_await asio::async_read(stream, asio::buffer(message), kNoThrow); error) {
    co_return io_failure(error);
  }
  std::uint16_t answer_id = 0;
  // Unlike UDP, a mismatch is an error here rather than skipped; a message too short for an ID
  // goes on to decoding, which reports it.
  if (peek_message_id(message, answer_id) && answer_id != query.id) {
    co_return ExchangeResult{std::nullopt, ResolveError::protocol("response id does not match the query")};
  }
  ExchangeResult result = decoded(message);
  if (result.response && !answers_question(*result.response, query.question)) {
    co_return ExchangeResult{std::nullopt,
                             ResolveError::protocol("response question does not match the query")};
  }
  co_return result;
}

asio::awaitable<ExchangeResult> exchange(NameServerEntry server, PendingQuery query,
                                         std::chrono::milliseconds timeout) {
  using namespace asio::experimental::awaitable_operators;
  // The timer starts before the request coroutine is made, so the time-out covers connecting,
  // sending and receiving alike.
  asio::steady_timer timer(co_await asio::this_coro::executor, timeout);
  auto request = server.transport == Transport::udp ? exchange_udp({server.address, server.port}, query)
                                                    : exchange_tcp({server.address, server.port}, query);
  // The || operator runs both and cancels the other when one completes; variant index 1 means the
  // timer finished first.
  auto outcome = co_await (std::move(request) || timer.async_wait(kNoThrow));
  if (outcome.index() == 1) co_return ExchangeResult{std::nullopt, ResolveError::timed_out()};
  co_return std::get<0>(std::move(outcome));
}

}  // namespace quorvane::dnscheck
