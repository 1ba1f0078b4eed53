#pragma once
// The pollution check: the domain resolved through the public preset and through the system's own
// configuration, and whether the two answers share an address.

#include <asio/ip/address.hpp>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "dnscheck/resolver_config.h"
#include "getjsonlist/records.h"
#include "platform/system_dns.h"

namespace quorvane::dnscheck {

// Defaults are the product's: the public preset, /etc/resolv.conf with port 53, /etc/hosts.
struct DnsCheckSettings {
  ResolverConfig public_config = public_preset();
  platform::SystemDnsSource system_source;
  std::uint16_t system_port = 53;
  std::string hosts_path = platform::system_hosts_path();  // both resolvers
  ResolverOptions options;
};

class Resolver;

// The system side's resolver as a check builds it: the system configuration read afresh, the hosts file.
Result<std::unique_ptr<Resolver>> build_system_resolver(const DnsCheckSettings& settings);

// False as soon as a system address equals a public one (family and bytes); true otherwise, so also
// when either list is empty.
bool all_system_ips_not_in_public(const std::vector<asio::ip::address>& system_response,
                                  const std::vector<asio::ip::address>& public_response);

}  // namespace quorvane::dnscheck

namespace quorvane {

// Blocks the calling thread for the whole check; both resolvers are built afresh and released before it
// returns. The first failure's text is the only outcome of a failed check.
Result<DnsCheckResult> check_dns_pollution(std::string_view domain,
                                           const dnscheck::DnsCheckSettings& settings = {});

}  // namespace quorvane
