/*
 * Resolves a name to addresses in a fixed order: the host table, loopback and "invalid" names, the
 * answer cache, then the name servers through the pool. lookup expands an unqualified name into
 * candidates with the local domain and search list, and each candidate is asked for A and then
 * AAAA until addresses come back. query_servers follows aliases in the answer, asks again for an
 * alias left open, and caches found addresses under the name first asked. lookup holds
 * lookup_lock_ for its whole run.
 */
#include "dnscheck/resolver.h"

#include <algorithm>
#include <limits>
#include <system_error>

#include "platform/os_error.h"

namespace quorvane::dnscheck {
namespace {

// The first query plus at most eight alias targets, nine pool queries in all.
constexpr int kMaxAliasHops = 8;

// A fully qualified name from literal labels in the given order, as {"127", "in-addr", "arpa"}.
DnsName zone(std::initializer_list<const char*> labels) {
  DnsName name{{}, true};
  for (const char* label : labels) name.labels.emplace_back(label);
  return name;
}

bool is_loopback_name(const DnsName& name) {
  static const DnsName localhost = zone({"localhost"});
  static const DnsName reverse_v4 = zone({"127", "in-addr", "arpa"});
  // "1" followed by 31 "0" labels: the 32 nibbles of ::1 in reverse, under ip6.arpa.
  static const DnsName reverse_v6 = [] {
    DnsName nibbles = zone({"1"});
    nibbles.labels.insert(nibbles.labels.end(), 31, "0");
    nibbles.labels.emplace_back("ip6");
    nibbles.labels.emplace_back("arpa");
    return nibbles;
  }();
  // For the IPv6 reverse zone an equal label count leaves only the name of ::1 itself, not names
  // under it.
  return in_zone(name, localhost) || in_zone(name, reverse_v4) ||
         (name.labels.size() == reverse_v6.labels.size() && in_zone(name, reverse_v6));
}

bool is_invalid_name(const DnsName& name) {
  static const DnsName invalid = zone({"invalid"});
  return in_zone(name, invalid);
}

// True for localhost and the names under it.
bool is_localhost(const DnsName& name) {
  return is_loopback_name(name) && in_zone(name, zone({"localhost"}));
}

}  // namespace

Result<std::unique_ptr<Resolver>> Resolver::build(ResolverConfig config, const ResolverOptions& options,
                                                  HostTable hosts) {
  // Members built in the constructor, such as std::random_device, can throw std::system_error;
  // that becomes a failure with the OS error text.
  try {
    return std::unique_ptr<Resolver>(new Resolver(std::move(config), options, std::move(hosts)));
  } catch (const std::system_error& error) {
    return fail(platform::os_error_text(error.code().value()));
  }
}

Resolver::Resolver(ResolverConfig config, const ResolverOptions& options, HostTable hosts)
    : config_(std::move(config)),
      options_(options),
      hosts_(std::move(hosts)),
      cache_(options.cache_entries),
      pool_(io_, config_.name_servers, options_),
      ids_(std::random_device{}()) {}

std::vector<DnsName> Resolver::candidates(const DnsName& name) const {
  if (name.fully_qualified) return {name};
  std::vector<DnsName> names;
  const bool itself_first = name.labels.size() > options_.ndots || is_localhost(name);
  if (itself_first) names.push_back(name);
  auto append_if_fits = [&](const DnsName& domain) {
    DnsName joined = append_domain(name, domain);
    // A joined name beyond the wire limit is left out rather than failing the lookup.
    if (joined.wire_length() <= kMaxWireLength) names.push_back(std::move(joined));
  };
  if (config_.local_domain) append_if_fits(*config_.local_domain);
  for (const auto& domain : config_.search_list) append_if_fits(domain);
  if (!itself_first) names.push_back(name);
  return names;
}

LookupResult Resolver::lookup(const DnsName& name) {
  const std::lock_guard lock(lookup_lock_);
  // A name listed as typed is the table's, before any domain is appended that DNS might know.
  if (auto listed = from_host_table(name)) return std::move(*listed);
  LookupResult last;
  for (const auto& candidate : candidates(name)) {
    // Each candidate's result replaces the last; when none gives addresses, the last candidate's
    // error or empty answer is returned.
    last = lookup_candidate(candidate);
    if (!last.addresses.empty()) return last;
  }
  return last;
}

LookupResult Resolver::lookup_candidate(const DnsName& name) {
  LookupResult v4 = query(name, RecordType::a);
  if (!v4.addresses.empty()) return v4;
  // AAAA is asked only when A gave no addresses, and its result is returned as it is.
  return query(name, RecordType::aaaa);
}

std::optional<LookupResult> Resolver::from_host_table(const DnsName& name, RecordType type) const {
  auto listed = hosts_.lookup(name, type);
  if (!listed) return std::nullopt;
  // A name listed without an address of this family is an untrusted no_record and never goes to
  // DNS.
  if (listed->empty()) return LookupResult{{}, ResolveError::no_record(name, type, false)};
  return LookupResult{std::move(*listed), std::nullopt};
}

std::optional<LookupResult> Resolver::from_host_table(const DnsName& name) const {
  auto v4 = from_host_table(name, RecordType::a);
  // AAAA is read from the table only for a name listed without IPv4 addresses; an unlisted name
  // returns nullopt from the A lookup.
  if (!v4 || !v4->addresses.empty()) return v4;
  return from_host_table(name, RecordType::aaaa);
}

LookupResult Resolver::query(const DnsName& name, RecordType type) {
  if (auto listed = from_host_table(name, type)) return std::move(*listed);
  if (is_loopback_name(name)) {
    return {{type == RecordType::a ? asio::ip::address(asio::ip::address_v4::loopback())
                                   : asio::ip::address(asio::ip::address_v6::loopback())},
            std::nullopt};
  }
  if (is_invalid_name(name)) return {{}, ResolveError::no_record(name, type, false)};
  if (auto cached = cache_.find(name, type, AnswerCache::Clock::now()))
    return {std::move(*cached), std::nullopt};

  LookupResult result;
  // An attempts value below 1 still makes one attempt; a retry follows only io, protocol,
  // timed_out and message errors.
  for (int attempt = 0; attempt < std::max(options_.attempts, 1); ++attempt) {
    result = query_servers(name, type);
    if (!result.error || result.error->kind == ResolveErrorKind::no_record ||
        result.error->kind == ResolveErrorKind::no_connections) {
      break;
    }
  }
  return result;
}

// The records of the asked type along the alias chain that starts at the query name; when the chain
// ends in an alias that the answer leaves open, the alias target is asked for in turn.
LookupResult Resolver::query_servers(const DnsName& name, RecordType type) {
  DnsName asked = name;
  for (int hop = 0; hop <= kMaxAliasHops; ++hop) {
    // A fresh random 16-bit ID for each pool query, alias hops included.
    const auto id = static_cast<std::uint16_t>(ids_() & 0xFFFF);
    PoolAnswer answer = pool_.ask(asked, type, id);
    if (!answer.response) {
      // A no_record error is reported under the name first asked, not the alias target.
      if (answer.error.kind == ResolveErrorKind::no_record) answer.error.name = name;
      return {{}, std::move(answer.error)};
    }
    std::vector<DnsName> chain{asked};
    std::vector<asio::ip::address> addresses;
    // The cached TTL is the smallest TTL among the address records taken.
    std::uint32_t ttl = std::numeric_limits<std::uint32_t>::max();
    auto on_chain = [&](const DnsName& owner) {
      return std::any_of(chain.begin(), chain.end(), [&](const DnsName& link) {
        // Equal label count with in_zone matches the owner to a chain name itself. Records are
        // taken in answer order, so an alias only counts when it comes before the records it leads
        // to.
        return link.labels.size() == owner.labels.size() && in_zone(owner, link);
      });
    };
    for (const auto& record : answer.response->answers) {
      if (!on_chain(record.owner)) continue;
      if (record.type == RecordType::cname) {
        chain.push_back(record.target);
      } else if (record.type == type) {
        addresses.push_back(record.address);
        ttl = std::min(ttl, record.ttl);
      }
    }
    if (!addresses.empty()) {
      // Stored under the name first asked, so a later query for it skips the alias chain.
      cache_.store(name, type, addresses, ttl, AnswerCache::Clock::now());
      return {std::move(addresses), std::nullopt};
    }
    // An answer with no records at all, such as a truncated one passed through, is an untrusted
    // no_record.
    if (answer.response->answers.empty() && answer.response->other_answers == 0)
      return {{}, ResolveError::no_record(name, type, false)};
    // Records, but none of the asked type: an answer without addresses, unless an alias is left open.
    if (chain.size() == 1) return {};
    // Only the last alias of the chain is asked next.
    asked = chain.back();
  }
  // Nine queries without addresses: the chain is given up with a message error.
  return {{}, ResolveError::of(ResolveErrorKind::message, "too many aliases for " + name.text())};
}

}  // namespace quorvane::dnscheck
