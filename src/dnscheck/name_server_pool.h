#pragma once
// Asking the configured name servers one query: the UDP entries first, the TCP entries when UDP ended in
// an error or a truncated answer; within one transport a few servers at once, the first usable answer
// winning; a trusted negative answer ends a transport's step at once, any other error lets the next
// servers be asked, and the most specific error met is the step's.

#include <asio/io_context.hpp>
#include <cstdint>
#include <optional>
#include <vector>

#include "dnscheck/dns_message.h"
#include "dnscheck/name_server_exchange.h"
#include "dnscheck/resolve_error.h"
#include "dnscheck/resolver_config.h"

namespace quorvane::dnscheck {

struct PoolAnswer {
  std::optional<DnsResponse> response;  // NOERROR with records, or a truncated UDP answer
  ResolveError error;
};

class NameServerPool {
 public:
  NameServerPool(asio::io_context& io, std::vector<NameServerEntry> servers, const ResolverOptions& options);

  // Runs the io_context on the calling thread until the query has its outcome.
  PoolAnswer ask(const DnsName& name, RecordType type, std::uint16_t id);

 private:
  PoolAnswer ask_transport(Transport transport, const PendingQuery& query);

  asio::io_context& io_;
  std::vector<NameServerEntry> servers_;
  ResolverOptions options_;
  std::size_t rotation_ = 0;  // the first server of the next query, with round robin
};

}  // namespace quorvane::dnscheck
