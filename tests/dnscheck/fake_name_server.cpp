/*
 * Stands up a scripted DNS server on one loopback port for both UDP and TCP, serving from asio
 * coroutines on its own thread. Each query's question is read (name in lower case, type), logged
 * under a lock, counted per transport and handed to the script. The script's `FakeReply` and the
 * replies chained through `then` become zero or more messages, with silent entries producing none.
 * UDP sends each message as its own datagram; TCP writes them together, each behind a two-byte
 * length. Serving starts in the constructor and ends in the destructor, and `log()` may be read
 * from the test thread in between.
 */
#include "fake_name_server.h"

#include <algorithm>
#include <array>
#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <asio/read.hpp>
#include <asio/use_awaitable.hpp>
#include <asio/write.hpp>
#include <cctype>
#include <stdexcept>

namespace quorvane::dnscheck::testing {
namespace {

// Completion token that hands back the error code as a tuple element instead of throwing, so the
// loops below can inspect `operation_aborted` and other errors.
constexpr auto kNoThrow = asio::experimental::as_tuple(asio::use_awaitable);

// Network byte order: the high byte first, so 0x8180 becomes 0x81 then 0x80.
void put16(std::vector<std::uint8_t>& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v >> 8));
  out.push_back(static_cast<std::uint8_t>(v & 0xFF));
}

// Writes `name` as uncompressed labels followed by the root byte. Empty labels are skipped, so
// "a.b", "a.b." and "a..b" all give the same bytes, and "" gives only the root.
void put_name(std::vector<std::uint8_t>& out, const std::string& name) {
  std::size_t start = 0;
  while (start < name.size()) {
    std::size_t end = name.find('.', start);
    if (end == std::string::npos) end = name.size();
    if (end > start) {
      out.push_back(static_cast<std::uint8_t>(end - start));
      out.insert(out.end(), name.begin() + static_cast<std::ptrdiff_t>(start),
                 name.begin() + static_cast<std::ptrdiff_t>(end));
    }
    start = end + 1;
  }
  out.push_back(0);
}

// The question of a query as the resolver wrote it: uncompressed labels.
bool read_question(const std::vector<std::uint8_t>& query, FakeQuery& out, std::size_t& question_end) {
  // The question starts right after the 12-byte header. Compression pointers are not recognized.
  std::size_t pos = 12;
  std::string name;
  while (pos < query.size() && query[pos] != 0) {
    const std::size_t length = query[pos++];
    // Fails when a label length runs past the end of the message.
    if (pos + length > query.size()) return false;
    if (!name.empty()) name += '.';
    for (std::size_t i = 0; i < length; ++i) name += static_cast<char>(std::tolower(query[pos + i]));
    pos += length;
  }
  // `pos` is at the root byte, and the type and class need 4 more bytes: `pos + 5` in all. The
  // type is at `pos + 1..pos + 2`, the class is not kept, and `question_end` lands just past the
  // class. This check also catches a message that ended before any root byte.
  if (pos + 5 > query.size()) return false;
  out.name = name;
  out.type = static_cast<std::uint16_t>(query[pos + 1] << 8 | query[pos + 2]);
  question_end = pos + 5;
  return true;
}

// One reply message to `query`, whose question ends at `question_end`.
std::vector<std::uint8_t> message(const std::vector<std::uint8_t>& query, std::size_t question_end,
                                  const FakeReply& reply) {
  // Starts with the query's 2-byte ID, so that the client can match the reply to its query.
  std::vector<std::uint8_t> out(query.begin(), query.begin() + 2);
  if (reply.kind == FakeReply::Kind::garbage) {
    // The right id, then a header that promises an answer the message does not hold.
    const std::array<std::uint8_t, 10> rest{0x81, 0x80, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00};
    out.insert(out.end(), rest.begin(), rest.end());
    out.push_back(0x07);  // a label length with no label after it
    return out;
  }
  // 0x8180 sets QR, RD and RA. TC is 0x0200, and `rcode` is OR'ed into the low bits: `rcode` 5
  // with TC gives 0x8385.
  put16(out, static_cast<std::uint16_t>(0x8180 | (reply.truncated ? 0x0200 : 0) | reply.rcode));
  put16(out, reply.question_left_out ? 0 : 1);
  put16(out, static_cast<std::uint16_t>(reply.answers.size()));
  put16(out, 0);
  put16(out, 0);
  // The question: the query's, or the name and type the reply gives instead; the query's class.
  const auto type_at = query.begin() + static_cast<std::ptrdiff_t>(question_end) - 4;
  if (!reply.question_left_out) {
    if (reply.question_name.empty()) {
      out.insert(out.end(), query.begin() + 12, type_at);
    } else {
      put_name(out, reply.question_name);
    }
    if (reply.question_type != 0) {
      put16(out, reply.question_type);
    } else {
      out.insert(out.end(), type_at, type_at + 2);
    }
    // Whatever name and type were used, the class is the query's.
    out.insert(out.end(), type_at + 2, type_at + 4);
  }
  for (const auto& record : reply.answers) {
    put_name(out, record.owner);
    put16(out, record.type);
    put16(out, 1);
    // The 32-bit TTL goes out as two big-endian halves.
    put16(out, static_cast<std::uint16_t>(record.ttl >> 16));
    put16(out, static_cast<std::uint16_t>(record.ttl & 0xFFFF));
    std::vector<std::uint8_t> data;
    // Types 1 (A) and 28 (AAAA) parse `value` as an address. The address family, not the record
    // type, sets the length: a v6 text under type 1 yields 16 bytes. `make_address` throws on text
    // that is not an address.
    if (record.type == 1 || record.type == 28) {
      const auto address = asio::ip::make_address(record.value);
      if (address.is_v4()) {
        const auto bytes = address.to_v4().to_bytes();
        data.assign(bytes.begin(), bytes.end());
      } else {
        const auto bytes = address.to_v6().to_bytes();
        data.assign(bytes.begin(), bytes.end());
      }
    } else if (record.type == 5) {
      put_name(data, record.value);
    } else {
      data.assign(record.value.begin(), record.value.end());
    }
    // RDLENGTH is written just before the data it measures.
    put16(out, static_cast<std::uint16_t>(data.size()));
    out.insert(out.end(), data.begin(), data.end());
  }
  return out;
}

}  // namespace

// With `port` 0, each try binds a fresh UDP socket to a system-chosen port and then tries TCP on
// that same port, up to 50 tries. With a fixed port there is one try. A failed TCP bind or listen
// closes the acceptor, and the closed acceptor keeps the loop going.
FakeNameServer::FakeNameServer(const std::string& loopback_address, std::uint16_t port, FakeScript script)
    : address_(asio::ip::make_address(loopback_address)),
      script_(std::move(script)),
      udp_socket_(io_),
      acceptor_(io_) {
  // One port for both transports, as a real server has: the system's UDP choice, if TCP can have it too.
  for (int tries = 0; tries < (port == 0 ? 50 : 1) && !acceptor_.is_open(); ++tries) {
    // Move-assigning replaces, and so closes, the UDP socket from the previous try. A UDP bind
    // failure throws here.
    udp_socket_ = asio::ip::udp::socket(io_, asio::ip::udp::endpoint(address_, port));
    asio::error_code error;
    acceptor_.open(address_.is_v4() ? asio::ip::tcp::v4() : asio::ip::tcp::v6());
    acceptor_.bind({address_, udp_socket_.local_endpoint().port()}, error);
    if (!error) acceptor_.listen(asio::socket_base::max_listen_connections, error);
    if (error) acceptor_.close();
  }
  if (!acceptor_.is_open()) throw std::runtime_error("no port free for both UDP and TCP");
  udp_port_ = udp_socket_.local_endpoint().port();
  tcp_port_ = acceptor_.local_endpoint().port();
  // Both coroutines are queued before the thread runs `io_`. Their pending receive and accept keep
  // `io_.run()` busy until `stop`.
  serve_udp();
  serve_tcp();
  thread_ = std::thread([this] { io_.run(); });
}

// `stop` makes `io_.run()` return on the server thread. `join` waits for it before the sockets and
// the context are destroyed.
FakeNameServer::~FakeNameServer() {
  io_.stop();
  thread_.join();
}

// Returns a copy under the lock, because the server thread appends to `log_` while tests read it.
std::vector<FakeQuery> FakeNameServer::log() const {
  const std::lock_guard lock(log_lock_);
  return log_;
}

std::vector<std::vector<std::uint8_t>> FakeNameServer::respond(const std::vector<std::uint8_t>& query,
                                                               Transport transport) {
  FakeQuery question;
  std::size_t question_end = 0;
  // A query that is shorter than a header or has an unreadable question gets no reply and is
  // neither logged nor counted.
  if (query.size() < 12 || !read_question(query, question, question_end)) return {};
  question.transport = transport;
  {
    const std::lock_guard lock(log_lock_);
    log_.push_back(question);
  }
  (transport == Transport::udp ? udp_queries_ : tcp_queries_)++;
  std::vector<std::vector<std::uint8_t>> messages;
  // The script runs on the server thread.
  const FakeReply first = script_(question);
  // Walks the chain from the script's reply through each `then` until null. A silence entry adds
  // nothing, but the walk goes on: silence followed by a normal reply gives one message.
  for (const FakeReply* reply = &first; reply != nullptr; reply = reply->then.get()) {
    if (reply->kind != FakeReply::Kind::silence) messages.push_back(message(query, question_end, *reply));
  }
  return messages;
}

void FakeNameServer::serve_udp() {
  asio::co_spawn(
      io_,
      [this]() -> asio::awaitable<void> {
        // Large enough for any UDP datagram.
        std::vector<std::uint8_t> buffer(65535);
        for (;;) {
          asio::ip::udp::endpoint peer;
          auto [error, size] = co_await udp_socket_.async_receive_from(asio::buffer(buffer), peer, kNoThrow);
          // Cancellation ends the loop. Any other receive error only skips that datagram.
          if (error == asio::error::operation_aborted) co_return;
          if (error) continue;
          const auto replies =
              respond({buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(size)}, Transport::udp);
          // Every message goes as its own datagram to the sender. Send errors are ignored.
          for (const auto& reply : replies)
            co_await udp_socket_.async_send_to(asio::buffer(reply), peer, kNoThrow);
        }
      },
      asio::detached);
}

void FakeNameServer::serve_tcp() {
  asio::co_spawn(
      io_,
      [this]() -> asio::awaitable<void> {
        for (;;) {
          // Each accepted connection gets its own coroutine, so the next accept does not wait for
          // a slow client.
          auto [error, socket] = co_await acceptor_.async_accept(kNoThrow);
          if (error == asio::error::operation_aborted) co_return;
          if (error) continue;
          asio::co_spawn(
              io_,
              [this, connection = std::move(socket)]() mutable -> asio::awaitable<void> {
                // A TCP query is preceded by a two-byte big-endian length. One query is served per
                // connection, and the connection closes when the coroutine ends.
                std::array<std::uint8_t, 2> length{};
                if (auto [e, n] = co_await asio::async_read(connection, asio::buffer(length), kNoThrow); e)
                  co_return;
                std::vector<std::uint8_t> query(static_cast<std::size_t>(length[0] << 8 | length[1]));
                if (auto [e, n] = co_await asio::async_read(connection, asio::buffer(query), kNoThrow); e)
                  co_return;
                const auto replies = respond(query, Transport::tcp);
                // Also reached for unparseable queries, since `respond` returns nothing for them.
                if (replies.empty()) {
                  // Hold the connection open without a word until the client gives up.
                  co_await asio::async_read(connection, asio::buffer(length), kNoThrow);
                  co_return;
                }
                std::vector<std::uint8_t> framed;
                for (const auto& reply : replies) {
                  framed.push_back(static_cast<std::uint8_t>(reply.size() >> 8));
                  framed.push_back(static_cast<std::uint8_t>(reply.size() & 0xFF));
                  framed.insert(framed.end(), reply.begin(), reply.end());
                }
                // All framed messages go in a single write. A write error ends the coroutine
                // without notice.
                co_await asio::async_write(connection, asio::buffer(framed), kNoThrow);
              },
              asio::detached);
        }
      },
      asio::detached);
}

}  // namespace quorvane::dnscheck::testing
