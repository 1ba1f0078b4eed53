#pragma once
// The system resolver's configuration, built from what the operating system reports.

#include <cstdint>

#include "common/result.h"
#include "dnscheck/resolver_config.h"
#include "platform/system_dns.h"

namespace quorvane::dnscheck {

struct SystemResolverSetup {
  ResolverConfig config;
  ResolverOptions options;
};

// Each name server a UDP and a TCP entry on `port`, negative answers not trusted; the root as local
// domain when none is configured; a search entry or domain that fails the name rule is an error
// ("proto error: " + its text).
Result<SystemResolverSetup> system_resolver_setup(const platform::SystemDnsConfig& system, std::uint16_t port,
                                                  const ResolverOptions& defaults);

}  // namespace quorvane::dnscheck
