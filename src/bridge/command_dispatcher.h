#pragma once

#include "bridge/command_request.h"
#include "dnscheck/dns_check.h"

namespace quorvane {

// Where the commands find their peers. The product uses the compiled-in defaults; development tools
// (the driver) inject loopback peers here.
struct CommandEnvironment {
  dnscheck::DnsCheckSettings dns_check;  // name servers and hosts file of the pollution check
};

// Maps the request's command name to its command and answers it exactly once.
void command_dispatcher(CommandRequest request);
void dispatch_command(CommandRequest request, const CommandEnvironment& environment);

}  // namespace quorvane
