#pragma once
// The host table: the addresses that the hosts file gives each name.

#include <asio/ip/address.hpp>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dnscheck/dns_message.h"
#include "dnscheck/dns_name.h"

namespace quorvane::dnscheck {

class HostTable {
 public:
  // Lines of "address name...", "#" to the end of a line a comment; a line whose address does not
  // parse is skipped, and so is a name that fails the name rule.
  static HostTable parse(std::string_view text);
  // A file that cannot be read gives an empty table.
  static HostTable read_file(const std::string& path);

  // The listed name's addresses of the asked family (possibly none); nullopt when it is not listed.
  std::optional<std::vector<asio::ip::address>> lookup(const DnsName& name, RecordType type) const;

 private:
  std::map<std::string, std::vector<asio::ip::address>> by_name_;  // key: name_key, qualification ignored
};

}  // namespace quorvane::dnscheck
