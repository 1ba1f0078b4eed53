/*
 * Routes each received datagram or queued report through the matching decoder and into the reply
 * table. Both paths end in hand_over, which maps an aliased identifier and completes the entry
 * keyed by source, identifier and sequence.
 */
#include "ping/echo_receiver.h"

namespace quorvane::ping {
namespace {

bool hand_over(ReplyTable& table, Result<EchoMessage> decoded, const ArrivalTimes& times,
               const std::optional<IdentifierAlias>& alias) {
  if (!decoded) return false;
  EchoMessage& message = decoded.value();
  // Without this mapping, a reply on a ping socket would carry the socket's identifier and match
  // no entry.
  if (alias && message.identifier == alias->on_wire) message.identifier = alias->requested;
  const auto slot = table.take({message.source, message.identifier, message.sequence});
  if (!slot) return false;
  // The slot holds one reply; if the pinger has stopped waiting, the reply is dropped with it.
  slot->put(EchoReply{std::move(message), times});
  return true;
}

}  // namespace

bool hand_over_datagram(ReplyTable& table, const ReceivedDatagram& datagram, bool ipv4_header_included,
                        const std::optional<IdentifierAlias>& alias) {
  // An IPv6 source always uses the ICMPv6 decoder; the header flag matters only for IPv4.
  auto decoded = !datagram.source.is_v4() ? decode_icmpv6_message(datagram.data, datagram.source)
                 : ipv4_header_included   ? decode_ipv4_datagram(datagram.data, datagram.source)
                                          : decode_icmp_message(datagram.data, datagram.source);
  return hand_over(table, std::move(decoded), datagram.times, alias);
}

bool hand_over_report(ReplyTable& table, const QueuedErrorReport& report, const std::optional<IdentifierAlias>& alias) {
  return hand_over(table, decode_queued_report(report.type, report.code, report.quoted_request, report.reporter),
                   report.times, alias);
}

}  // namespace quorvane::ping
