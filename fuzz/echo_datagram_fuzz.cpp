// Any datagram, as each socket kind delivers it, and any error report from a ping socket's error
// queue: no crash, no leak; the awaited entry is completed only with that entry's peer, identifier and
// sequence number, never by an echo request, and never by a report from another host.
//
// Input: one byte that picks the socket kind (low two bits: raw IPv4, IPv4 ping socket, ICMPv6, or a
// queued report), whether the ping socket's identifier alias applies (bit 2) and, for a report, whether
// the probe was of IPv6 (bit 3) and whether another host sent it (bit 4); then the datagram, or the
// report's type, code and the request it quotes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>

#include <asio/io_context.hpp>

#include "ping/echo_receiver.h"

namespace {

constexpr std::uint16_t kIdentifier = 0x1234;
constexpr std::uint16_t kOnWire = 0x0BAD;
constexpr std::uint16_t kSequence = 7;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorvane::ping;
  static asio::io_context io;
  static const asio::ip::address peer4 = asio::ip::make_address("127.0.0.1");
  static const asio::ip::address peer6 = asio::ip::make_address("::1");
  static const asio::ip::address router4 = asio::ip::make_address("127.0.0.2");
  static const asio::ip::address router6 = asio::ip::make_address("::2");
  if (size == 0) return 0;
  const std::uint8_t mode = data[0];
  const std::span<const std::uint8_t> rest(data + 1, size - 1);

  const bool report = (mode & 3) == 3;
  const bool v6 = report ? (mode & 8) != 0 : (mode & 3) == 2;
  const bool from_other_host = report && (mode & 16) != 0;
  const asio::ip::address& peer = v6 ? peer6 : peer4;
  std::optional<IdentifierAlias> alias;
  if (mode & 4) alias = IdentifierAlias{kOnWire, kIdentifier};

  ReplyTable table(io.get_executor());
  auto slot = table.insert({peer, kIdentifier, kSequence});
  if (!slot) std::abort();
  bool completed = false;
  if (report) {
    if (rest.size() < 2) return 0;
    const QueuedErrorReport queued{rest[0], rest[1], rest.subspan(2),
                                   from_other_host ? (v6 ? router6 : router4) : peer, {}};
    completed = hand_over_report(table, queued, alias);
    if (from_other_host && completed) std::abort();
  } else {
    completed = hand_over_datagram(table, {rest, peer, {}}, (mode & 3) == 0, alias);
  }

  const auto& reply = slot.value()->reply();
  if (completed != reply.has_value()) std::abort();
  if (completed) {
    const EchoMessage& message = reply->message;
    if (message.source != peer || message.identifier != kIdentifier || message.sequence != kSequence) std::abort();
    // A report's type is the kernel's record of an error; only a datagram could be our own request.
    if (!report && message.type == (v6 ? 128 : 8)) std::abort();
    // The entry is consumed: the same reply again completes nothing.
    if (table.take({peer, kIdentifier, kSequence})) std::abort();
  }
  table.close_all();
  return 0;
}
