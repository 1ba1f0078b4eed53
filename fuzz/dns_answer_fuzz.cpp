// Any bytes as the answer to a known query, both as a UDP datagram and as what a TCP name server
// sends back (two bytes of length, then the message): no crash, no leak; a taken answer repeats the
// query's ID and its question, or carries no question and a code other than NOERROR; the decoded
// records keep the limits of the wire (names of at most 255 label bytes, labels of at most 63, addresses
// of their record's family); the stream reader, given exactly one whole message, agrees with the
// datagram.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <vector>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>
#include <asio/local/connect_pair.hpp>
#include <asio/local/stream_protocol.hpp>
#include <asio/write.hpp>

#include "dnscheck/name_server_exchange.h"

namespace {

using namespace quorvane::dnscheck;

constexpr std::uint16_t kQueryId = 0x1234;

// The seeds answer this query: "www.example.com" A IN.
const PendingQuery& known_query() {
  static const PendingQuery query =
      PendingQuery::of(kQueryId, DnsName{{"www", "example", "com"}, true}, RecordType::a);
  return query;
}

void check_name(const DnsName& name) {
  if (!name.fully_qualified || name.label_bytes() > 255) std::abort();
  for (const auto& label : name.labels) {
    if (label.empty() || label.size() > 63) std::abort();
  }
}

void check_response(const DnsResponse& response, std::span<const std::uint8_t> message) {
  if (response.id != kQueryId) std::abort();
  if (response.questions.empty()) {
    if (response.response_code == 0) std::abort();
  } else {
    if (!repeats_question(response, known_query().question)) std::abort();
    check_name(response.questions.front().name);
  }
  const std::size_t answer_count = static_cast<std::size_t>(message[6] << 8 | message[7]);
  if (response.answers.size() + response.other_answers > answer_count) std::abort();
  for (const auto& record : response.answers) {
    check_name(record.owner);
    switch (record.type) {
      case RecordType::a:
        if (!record.address.is_v4()) std::abort();
        break;
      case RecordType::aaaa:
        if (!record.address.is_v6()) std::abort();
        break;
      case RecordType::cname:
        check_name(record.target);
        break;
      default:
        std::abort();
    }
  }
}

// The stream reader over a local socket pair: the peer writes `stream` and closes.
ExchangeResult read_stream(asio::io_context& io, std::span<const std::uint8_t> stream) {
  asio::local::stream_protocol::socket ours(io);
  asio::local::stream_protocol::socket theirs(io);
  asio::local::connect_pair(ours, theirs);
  asio::async_write(theirs, asio::buffer(stream.data(), stream.size()),
                    [&](const asio::error_code&, std::size_t) { theirs.close(); });
  asio::generic::stream_protocol::socket reader(std::move(ours));
  std::optional<ExchangeResult> result;
  asio::co_spawn(
      io, [&]() -> asio::awaitable<void> { result = co_await read_tcp_answer(reader, known_query()); },
      asio::detached);
  io.restart();
  io.run();
  if (!result) std::abort();
  return std::move(*result);
}

bool same_outcome(const ExchangeResult& a, const ExchangeResult& b) {
  if (a.response.has_value() != b.response.has_value()) return false;
  if (!a.response) return a.error.kind == b.error.kind && a.error.detail == b.error.detail;
  return a.response->answers.size() == b.response->answers.size() &&
         a.response->other_answers == b.response->other_answers && a.response->truncated == b.response->truncated;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static asio::io_context io;
  const std::span<const std::uint8_t> bytes(data, size);

  const std::optional<ExchangeResult> datagram = udp_answer(bytes, known_query());
  if (datagram && datagram->response) check_response(*datagram->response, bytes);

  // The same bytes as a stream: the first two are the length, whatever they say.
  const ExchangeResult streamed = read_stream(io, bytes);
  if (streamed.response) {
    if (size < 2) std::abort();
    const std::size_t length = static_cast<std::size_t>(data[0] << 8 | data[1]);
    if (length + 2 > size) std::abort();
    check_response(*streamed.response, bytes.subspan(2, length));
  }

  // One whole message behind its length, as a well-behaved server frames it.
  if (size <= 0xFFFF) {
    std::vector<std::uint8_t> framed{static_cast<std::uint8_t>(size >> 8), static_cast<std::uint8_t>(size & 0xFF)};
    framed.insert(framed.end(), bytes.begin(), bytes.end());
    const ExchangeResult whole = read_stream(io, framed);
    if (datagram && !same_outcome(*datagram, whole)) std::abort();
    if (!datagram && size >= 2) {
      // Another query's ID or question: the datagram is passed over, the stream refuses it.
      if (whole.response || (whole.error.detail != "response id does not match the query" &&
                             whole.error.detail != "response question does not match the query")) {
        std::abort();
      }
    }
  }
  return 0;
}
