// quorvane-icmp-helper: the one program of Quorvane that may hold CAP_NET_RAW. It opens one raw ICMP
// socket per family with it, drops every capability before it reads anything, and then does whole
// probes for whoever started it: request lines on standard input, answer lines on standard output
// (ping/helper_protocol.h). It sends nothing but the probe's echo requests and hands no descriptor out,
// so anyone who runs it gets what ping gives anyone. It reads no environment variable and no file.

#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <string>

#include <asio/io_context.hpp>

#include "icmp_helper/probe_service.h"
#include "platform/net_raw_capability.h"

int main() {
  using namespace quorvane;
  // A program that went away is an output that failed, not a signal.
  (void)::signal(SIGPIPE, SIG_IGN);
  asio::io_context io(1);
  platform::raise_net_raw();
  icmp_helper::RawClients clients{ping::IcmpClient::open_raw(io.get_executor(), ping::IcmpFamily::v4),
                                  ping::IcmpClient::open_raw(io.get_executor(), ping::IcmpFamily::v6)};
  if (const std::string failed = platform::drop_every_capability(); !failed.empty()) {
    std::cerr << "quorvane-icmp-helper: could not drop its capabilities: " << failed << '\n';
    return 1;
  }
  const int exit_code = icmp_helper::serve_probes(io, clients, STDIN_FILENO, STDOUT_FILENO);
  // Probes abandoned by a stop still hold the clients; unwinding the run time would run their frames'
  // destructors after the clients are gone. Nothing is left to save: the system closes the sockets.
  std::cerr.flush();
  std::_Exit(exit_code);
}
