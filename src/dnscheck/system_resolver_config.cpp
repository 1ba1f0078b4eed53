/*
 * Builds a resolver setup from the operating system's DNS settings, starting from the given
 * default options and copying only the system's round-robin flag over them. Server addresses
 * become UDP-then-TCP pairs on the given port. Every search-list entry and the local domain must
 * parse, and the first one that does not fails the whole setup.
 */
#include "dnscheck/system_resolver_config.h"

#include "dnscheck/name_parse.h"

namespace quorvane::dnscheck {

Result<SystemResolverSetup> system_resolver_setup(const platform::SystemDnsConfig& system, std::uint16_t port,
                                                  const ResolverOptions& defaults) {
  SystemResolverSetup setup{{}, defaults};
  for (const auto& text : system.name_servers) {
    // Like the C library, a line whose address does not parse names no server.
    asio::error_code error;
    const auto address = asio::ip::make_address(text, error);
    // Skipping instead of failing means settings that list only bad addresses give an empty server
    // list.
    if (error) continue;
    setup.config.name_servers.push_back({address, port, Transport::udp, false});
    setup.config.name_servers.push_back({address, port, Transport::tcp, false});
  }
  for (const auto& text : system.search_list) {
    auto name = parse_name_relaxed(text);
    if (!name) return fail("proto error: " + name.error());
    setup.config.search_list.push_back(std::move(name).value());
  }
  if (system.local_domain.empty()) {
    setup.config.local_domain = DnsName{{}, true};
  } else {
    auto name = parse_name_relaxed(system.local_domain);
    if (!name) return fail("proto error: " + name.error());
    setup.config.local_domain = std::move(name).value();
  }
  setup.options.round_robin = system.round_robin;
  return setup;
}

}  // namespace quorvane::dnscheck
