#pragma once
// A stub resolver: one per side of a check, with its own single-threaded run time that runs on the
// calling thread only while a lookup is waited on.
//
// A name that the host table lists as typed is answered from it at once. Otherwise a lookup tries the
// candidate names in turn (ndots, local domain, search list), each by A and then, when A fails or is
// empty, AAAA. One query is answered by the host table, else by the special-use names (localhost and
// the loopback reverse zones; invalid.), else by the answer cache, else by the name servers, asked
// again within the attempts setting after a failure other than a negative answer.

#include <asio/io_context.hpp>
#include <asio/ip/address.hpp>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <vector>

#include "common/result.h"
#include "dnscheck/answer_cache.h"
#include "dnscheck/hosts_table.h"
#include "dnscheck/name_server_pool.h"
#include "dnscheck/resolve_error.h"
#include "dnscheck/resolver_config.h"

namespace quorvane::dnscheck {

struct LookupResult {
  std::vector<asio::ip::address> addresses;  // A and AAAA records in answer order
  std::optional<ResolveError> error;         // set only when there are no addresses
};

class Resolver {
 public:
  // Fails only when the run time cannot be created; the text is the system's error text.
  static Result<std::unique_ptr<Resolver>> build(ResolverConfig config, const ResolverOptions& options,
                                                 HostTable hosts);

  LookupResult lookup(const DnsName& name);

  // The names a lookup of `name` tries, in order.
  std::vector<DnsName> candidates(const DnsName& name) const;

 private:
  Resolver(ResolverConfig config, const ResolverOptions& options, HostTable hosts);

  // The host table's answer by the lookup strategy (A, then AAAA); nothing when the name is not listed.
  std::optional<LookupResult> from_host_table(const DnsName& name) const;
  std::optional<LookupResult> from_host_table(const DnsName& name, RecordType type) const;
  LookupResult lookup_candidate(const DnsName& name);
  LookupResult query(const DnsName& name, RecordType type);
  LookupResult query_servers(const DnsName& name, RecordType type);

  ResolverConfig config_;
  ResolverOptions options_;
  HostTable hosts_;
  AnswerCache cache_;
  asio::io_context io_{1};
  NameServerPool pool_;
  std::mutex lookup_lock_;  // held for the length of a lookup
  std::mt19937 ids_;
};

}  // namespace quorvane::dnscheck
