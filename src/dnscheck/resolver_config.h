#pragma once
// What a resolver is built from: its name servers, the names it appends, and its options.

#include <asio/ip/address.hpp>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "dnscheck/dns_name.h"

namespace quorvane::dnscheck {

enum class Transport { udp, tcp };

struct NameServerEntry {
  asio::ip::address address;
  std::uint16_t port = 53;
  Transport transport = Transport::udp;
  bool trust_negative_answers = false;
};

struct ResolverConfig {
  std::vector<NameServerEntry> name_servers;
  std::optional<DnsName> local_domain;
  std::vector<DnsName> search_list;
};

struct ResolverOptions {
  std::chrono::milliseconds request_timeout{5000};  // changed by tests only
  int attempts = 2;
  std::size_t ndots = 1;
  std::size_t cache_entries = 32;
  std::size_t servers_at_once = 2;
  bool round_robin = false;
};

// Google Public DNS: both IPv4 and both IPv6 service addresses, each UDP then TCP, port 53,
// negative answers trusted, no local domain, no search list.
ResolverConfig public_preset();

// The same shape for other servers: each address a UDP and a TCP entry, negative answers trusted.
ResolverConfig trusted_preset(const std::vector<std::pair<asio::ip::address, std::uint16_t>>& servers);

}  // namespace quorvane::dnscheck
