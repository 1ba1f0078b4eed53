// Any datagram, as each socket kind delivers it: no crash, no leak; a datagram completes the awaited
// entry only with that entry's peer, identifier and sequence number, and never as an echo request.
//
// Input: one byte that picks the socket kind (low two bits) and whether the ping socket's identifier
// alias applies (bit 2), then the datagram.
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
  if (size == 0) return 0;
  const std::uint8_t mode = data[0];
  const std::span<const std::uint8_t> datagram(data + 1, size - 1);

  const bool v6 = (mode & 3) == 2;
  const bool ipv4_header_included = (mode & 3) == 0;
  const asio::ip::address& peer = v6 ? peer6 : peer4;
  std::optional<IdentifierAlias> alias;
  if (mode & 4) alias = IdentifierAlias{kOnWire, kIdentifier};

  ReplyTable table(io.get_executor());
  auto slot = table.insert({peer, kIdentifier, kSequence});
  if (!slot) std::abort();
  const bool completed = hand_over_datagram(table, {datagram, peer, {}}, ipv4_header_included, alias);

  const auto& reply = slot.value()->reply();
  if (completed != reply.has_value()) std::abort();
  if (completed) {
    const EchoMessage& message = reply->message;
    if (message.source != peer || message.identifier != kIdentifier || message.sequence != kSequence) std::abort();
    if (message.type == (v6 ? 128 : 8)) std::abort();
    // The entry is consumed: the same reply again completes nothing.
    if (table.take({peer, kIdentifier, kSequence})) std::abort();
  }
  table.close_all();
  return 0;
}
