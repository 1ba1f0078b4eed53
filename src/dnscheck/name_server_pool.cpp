/*
 * Asks the pool's servers one query and reduces their replies to a single PoolAnswer. ask tries
 * the UDP entries through ask_transport and turns to the TCP entries when UDP gave no response or
 * a truncated one. ask_transport spawns the exchanges of a batch of servers on the shared
 * io_context and runs it on the calling thread, judging each reply as it lands. A usable response
 * or a trusted negative answer ends the step; otherwise the next batch is asked and the most
 * specific error so far is kept. rotation_ advances after a complete UDP answer or a TCP step, and
 * only round robin reads it.
 */
#include "dnscheck/name_server_pool.h"

#include <algorithm>
#include <asio/bind_cancellation_slot.hpp>
#include <asio/cancellation_signal.hpp>
#include <asio/co_spawn.hpp>
#include <exception>
#include <list>
#include <memory>

#include "dnscheck/name_server_exchange.h"

namespace quorvane::dnscheck {
namespace {

// What one server's reply means for the query.
PoolAnswer judge(ExchangeResult result, const NameServerEntry& server, const DnsQuestion& question) {
  const DnsName& name = question.name;
  const RecordType type = question.type;
  if (!result.response) return {std::nullopt, std::move(result.error)};
  DnsResponse& response = *result.response;
  // A truncated UDP answer is passed on whatever its response code, so that ask can try the query
  // over TCP.
  if (response.truncated && server.transport == Transport::udp) return {std::move(response), {}};
  switch (static_cast<ResponseCode>(response.response_code)) {
    case ResponseCode::no_error:
      // NOERROR counts as an answer when it carries any answer records, decoded or counted in
      // other_answers; with none it is an untrusted no_record.
      if (!response.answers.empty() || response.other_answers != 0) return {std::move(response), {}};
      return {std::nullopt, ResolveError::no_record(name, type, false)};
    case ResponseCode::name_error:
      // NXDOMAIN ends the step at once only from a server whose entry trusts negative answers.
      return {std::nullopt, ResolveError::no_record(name, type, server.trust_negative_answers)};
    case ResponseCode::server_failure:
      // SERVFAIL is an untrusted no_record, so the remaining servers are still asked.
      return {std::nullopt, ResolveError::no_record(name, type, false)};
    default:  // REFUSED, FORMERR, NOTIMP and the rest say nothing about the name
      return {std::nullopt,
              ResolveError::protocol("response code " + response_code_text(response.response_code))};
  }
}

// One exchange in flight: its completion handler fills `answer`, and `cancel` lets it be
// abandoned. Slots live in a std::list so the addresses handed to handlers stay valid as more are
// added.
struct Slot {
  std::optional<PoolAnswer> answer;
  asio::cancellation_signal cancel;
};

}  // namespace

NameServerPool::NameServerPool(asio::io_context& io, std::vector<NameServerEntry> servers,
                               const ResolverOptions& options)
    : io_(io), servers_(std::move(servers)), options_(options) {}

PoolAnswer NameServerPool::ask_transport(Transport transport, const PendingQuery& query) {
  std::vector<const NameServerEntry*> chosen;
  for (const auto& server : servers_) {
    if (server.transport == transport) chosen.push_back(&server);
  }
  if (chosen.empty()) return {std::nullopt, ResolveError::no_connections()};
  if (options_.round_robin) {
    // With round robin, rotation_ 5 and three servers A, B, C, the list starts at index 5 % 3 = 2:
    // C, A, B.
    std::rotate(chosen.begin(), chosen.begin() + static_cast<std::ptrdiff_t>(rotation_ % chosen.size()),
                chosen.end());
  }

  std::optional<ResolveError> worst_so_far;
  // A servers_at_once of 0 is treated as 1.
  const std::size_t at_once = std::max<std::size_t>(options_.servers_at_once, 1);
  for (std::size_t start = 0; start < chosen.size(); start += at_once) {
    const std::size_t end = std::min(chosen.size(), start + at_once);
    std::list<Slot> slots;  // stable addresses for the completion handlers
    std::vector<std::pair<Slot*, const NameServerEntry*>> batch;
    for (std::size_t i = start; i < end; ++i) {
      Slot& slot = slots.emplace_back();
      batch.emplace_back(&slot, chosen[i]);
      asio::co_spawn(io_, exchange(*chosen[i], query, options_.request_timeout),
                     asio::bind_cancellation_slot(
                         slot.cancel.slot(), [&slot](std::exception_ptr failure, ExchangeResult result) {
                           // An exception thrown out of the exchange becomes a generic message
                           // error, "request failed".
                           slot.answer =
                               failure ? PoolAnswer{std::nullopt, ResolveError::of(ResolveErrorKind::message,
                                                                                   "request failed")}
                                       : PoolAnswer{std::move(result.response), std::move(result.error)};
                         }));
    }

    std::optional<PoolAnswer> decided;
    std::size_t judged = 0;
    std::vector<bool> seen(batch.size(), false);
    // Needed because run_one returns 0 without running anything once the io_context has stopped
    // for lack of work.
    io_.restart();
    // Each run_one runs one handler; the scan after it picks up every slot that has newly got an
    // answer. The loop ends at a decision, when the whole batch is judged, or when the context
    // runs out of work.
    while (!decided && judged < batch.size() && io_.run_one() > 0) {
      for (std::size_t i = 0; i < batch.size(); ++i) {
        if (seen[i] || !batch[i].first->answer) continue;
        seen[i] = true;
        ++judged;
        ExchangeResult raw{std::move(batch[i].first->answer->response),
                           std::move(batch[i].first->answer->error)};
        PoolAnswer answer = judge(std::move(raw), *batch[i].second, query.question);
        if (answer.response || (answer.error.kind == ResolveErrorKind::no_record && answer.error.trusted)) {
          decided = std::move(answer);
          break;
        }
        // Undecided errors fold into worst_so_far; by more_specific, a later error of equal rank
        // replaces the earlier.
        worst_so_far = worst_so_far ? more_specific(*worst_so_far, answer.error) : answer.error;
      }
    }
    // The others are abandoned; their handlers must run before the slots go away.
    for (auto& [slot, server] : batch) {
      // Terminal cancellation is sent only to slots still waiting; the loop below then runs the
      // context until each of their handlers has filled its slot.
      if (!slot->answer) slot->cancel.emit(asio::cancellation_type::terminal);
    }
    while (std::any_of(batch.begin(), batch.end(), [](const auto& entry) { return !entry.first->answer; }) &&
           io_.run_one() > 0) {
    }
    if (decided) return std::move(*decided);
  }
  return {std::nullopt, *worst_so_far};
}

PoolAnswer NameServerPool::ask(const DnsName& name, RecordType type, std::uint16_t id) {
  if (servers_.empty()) return {std::nullopt, ResolveError::no_connections()};
  const auto query = PendingQuery::of(id, name, type);
  const bool has_udp = std::any_of(servers_.begin(), servers_.end(),
                                   [](const auto& s) { return s.transport == Transport::udp; });
  const bool has_tcp = std::any_of(servers_.begin(), servers_.end(),
                                   [](const auto& s) { return s.transport == Transport::tcp; });

  PoolAnswer udp{std::nullopt, ResolveError::no_connections()};
  if (has_udp) {
    udp = ask_transport(Transport::udp, query);
    // A complete UDP answer ends the query; a truncated one or an error goes on to TCP when there
    // are TCP entries.
    if (udp.response && !udp.response->truncated) {
      ++rotation_;
      return udp;
    }
  }
  if (!has_tcp) return udp;
  PoolAnswer tcp = ask_transport(Transport::tcp, query);
  ++rotation_;
  if (tcp.response) return tcp;
  // TCP failed after a truncated UDP answer: the truncated response is returned rather than the
  // TCP error.
  if (udp.response) return udp;  // the truncated answer, unchanged
  if (!has_udp) return tcp;
  // Both transports failed: the more specific error, TCP's on equal rank.
  return {std::nullopt, more_specific(udp.error, tcp.error)};
}

}  // namespace quorvane::dnscheck
