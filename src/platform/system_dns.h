#pragma once
// The operating system's DNS client configuration, as plain texts: the name servers in the order the
// system lists them, the local domain, the search list and whether servers are taken in turn.

#include <string>
#include <vector>

#include "common/result.h"

namespace quorvane::platform {

struct SystemDnsConfig {
  std::vector<std::string> name_servers;  // address texts
  std::string local_domain;               // empty: none configured
  std::vector<std::string> search_list;
  bool round_robin = false;
};

// Where the configuration is read from; tests point it at a file of their own.
struct SystemDnsSource {
  std::string resolv_conf_path = "/etc/resolv.conf";
};

// Read afresh on every call. A missing file reads as an empty one, and a configuration without a name
// server has the local machine's. A file that exists but cannot be read fails with
// "failed to read from <path>: IO error: <system text>".
Result<SystemDnsConfig> read_system_dns_config(const SystemDnsSource& source);

// The system's hosts file.
std::string system_hosts_path();

}  // namespace quorvane::platform
