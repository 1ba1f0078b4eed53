#pragma once

#include "bridge/command_dispatcher.h"
#include "common/result.h"

namespace quorvane::driver {

struct DriverOptions {
  CommandEnvironment environment;
};

// The driver's flags, all of them here; each sets a peer in the commands' environment:
//   --public-ns IP:PORT   (repeatable) the public resolver's servers instead of the preset, each UDP and
//                         TCP, negative answers trusted; an IPv6 address in brackets
//   --resolv-conf FILE    read instead of /etc/resolv.conf
//   --system-port N       port of the name servers read from that file (53)
//   --hosts FILE          instead of /etc/hosts, for both resolvers
Result<DriverOptions> parse_driver_options(int argc, const char* const* argv);

}  // namespace quorvane::driver
