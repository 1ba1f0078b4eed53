#pragma once
// The resolver's answer cache: positive answers by query, kept for their smallest TTL, least recently
// used entry dropped first.

#include <asio/ip/address.hpp>
#include <chrono>
#include <cstddef>
#include <list>
#include <optional>
#include <string>
#include <vector>

#include "dnscheck/dns_message.h"
#include "dnscheck/dns_name.h"

namespace quorvane::dnscheck {

class AnswerCache {
 public:
  using Clock = std::chrono::steady_clock;

  explicit AnswerCache(std::size_t capacity) : capacity_(capacity) {}

  std::optional<std::vector<asio::ip::address>> find(const DnsName& name, RecordType type,
                                                     Clock::time_point now);
  void store(const DnsName& name, RecordType type, std::vector<asio::ip::address> addresses,
             std::uint32_t ttl_seconds, Clock::time_point now);

 private:
  struct Entry {
    std::string key;
    std::vector<asio::ip::address> addresses;
    Clock::time_point expires;
  };
  static std::string key_of(const DnsName& name, RecordType type);

  std::size_t capacity_;
  std::list<Entry> entries_;  // most recently used first
};

}  // namespace quorvane::dnscheck
