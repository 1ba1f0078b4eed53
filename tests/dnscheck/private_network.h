#pragma once
// Whether this process runs where run_isolated.sh puts it: a private network namespace with loopback as
// its only interface, so lookups through port 53 of 127.0.0.1 or the compiled-in defaults cannot leave
// the machine.

#include <net/if.h>

#include <cstdlib>
#include <string>

namespace quorvane::dnscheck::testing {

inline bool in_private_network() {
  struct if_nameindex* interfaces = if_nameindex();
  if (interfaces == nullptr) return false;
  bool only_lo = true;
  for (auto* i = interfaces; i->if_index != 0; ++i) only_lo = only_lo && std::string(i->if_name) == "lo";
  if_freenameindex(interfaces);
  return only_lo && std::getenv("QUORVANE_ISOLATED") != nullptr;
}

}  // namespace quorvane::dnscheck::testing
