/*
 * Runs the pollution check. One resolver is built from the public configuration and one from the
 * system's DNS configuration, both with the hosts file. The domain is looked up through each in
 * turn and the two address lists are compared. Any failure, whether reading the system
 * configuration, building a resolver, parsing the domain or a lookup, ends the check with that
 * failure's text.
 */
#include "dnscheck/dns_check.h"

#include <algorithm>
#include <memory>

#include "dnscheck/hosts_table.h"
#include "dnscheck/name_parse.h"
#include "dnscheck/resolver.h"
#include "dnscheck/system_resolver_config.h"

namespace quorvane::dnscheck {

bool all_system_ips_not_in_public(const std::vector<asio::ip::address>& system_response,
                                  const std::vector<asio::ip::address>& public_response) {
  // asio compares the family first, so ::ffff:a.b.c.d never equals a.b.c.d; scope ids are never set.
  return std::none_of(system_response.begin(), system_response.end(), [&](const asio::ip::address& address) {
    return std::find(public_response.begin(), public_response.end(), address) != public_response.end();
  });
}

Result<std::unique_ptr<Resolver>> build_system_resolver(const DnsCheckSettings& settings) {
  auto system = platform::read_system_dns_config(settings.system_source);
  if (!system) return fail(system.error());
  auto setup = system_resolver_setup(system.value(), settings.system_port, settings.options);
  if (!setup) return fail(setup.error());
  // An unreadable hosts file gives an empty table rather than a failure.
  return Resolver::build(std::move(setup.value().config), setup.value().options,
                         HostTable::read_file(settings.hosts_path));
}

}  // namespace quorvane::dnscheck

namespace quorvane {

Result<DnsCheckResult> check_dns_pollution(std::string_view domain,
                                           const dnscheck::DnsCheckSettings& settings) {
  using namespace dnscheck;
  ResolverOptions public_options = settings.options;
  // Round-robin is turned off for the public resolver only; the system resolver takes the options
  // its setup returns.
  public_options.round_robin = false;
  auto public_resolver =
      Resolver::build(settings.public_config, public_options, HostTable::read_file(settings.hosts_path));
  if (!public_resolver) return fail(public_resolver.error());
  // Declared after the public resolver, so it is released first.
  auto system_resolver = build_system_resolver(settings);
  if (!system_resolver) return fail(system_resolver.error());

  // The resolvers are built before the name is parsed: a bad domain still costs both builds.
  auto name = parse_name_relaxed(domain);
  if (!name) return fail(name.error());

  // The public lookup runs first; if it fails, the system resolver is never asked.
  LookupResult public_answer = public_resolver.value()->lookup(name.value());
  if (public_answer.error) return fail(resolve_error_text(*public_answer.error));
  LookupResult system_answer = system_resolver.value()->lookup(name.value());
  if (system_answer.error) return fail(resolve_error_text(*system_answer.error));

  DnsCheckResult result;
  result.public_response = std::move(public_answer.addresses);
  result.system_response = std::move(system_answer.addresses);
  result.all_system_ips_not_in_public =
      all_system_ips_not_in_public(result.system_response, result.public_response);
  return result;
}

}  // namespace quorvane
