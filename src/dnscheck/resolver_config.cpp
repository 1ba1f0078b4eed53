/*
 * Builds resolver configurations from address and port pairs; each pair gives a UDP entry followed
 * by a TCP entry, and the public preset passes four fixed port-53 addresses through the same
 * builder.
 */
#include "dnscheck/resolver_config.h"

namespace quorvane::dnscheck {

ResolverConfig trusted_preset(const std::vector<std::pair<asio::ip::address, std::uint16_t>>& servers) {
  ResolverConfig config;
  for (const auto& [address, port] : servers) {
    config.name_servers.push_back({address, port, Transport::udp, true});
    config.name_servers.push_back({address, port, Transport::tcp, true});
  }
  return config;
}

ResolverConfig public_preset() {
  return trusted_preset({
      {asio::ip::make_address("8.8.8.8"), 53},
      {asio::ip::make_address("8.8.4.4"), 53},
      {asio::ip::make_address("2001:4860:4860::8888"), 53},
      {asio::ip::make_address("2001:4860:4860::8844"), 53},
  });
}

}  // namespace quorvane::dnscheck
