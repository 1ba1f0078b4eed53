#pragma once
// unbound as a real name server on loopback for tests, with a configuration of the test's own and its
// files in the test's folder. It refuses every client on 127.0.0.0/8, so it resolves nothing; were it to,
// it would only forward to a closed loopback port.

#include <cstdint>
#include <fstream>
#include <string>

#include "local_server_process.h"

namespace quorvane::dnscheck::testing {

class LocalUnbound {
 public:
  LocalUnbound(const std::string& folder, ListenOn listen)
      : process_("unbound", listen, [&](std::uint16_t port) {
          const std::string config = folder + "/unbound.conf";
          std::ofstream(config) << "server:\n"
                                << "  interface: " << listen.address << "\n"
                                << "  port: " << port << "\n"
                                << "  access-control: 127.0.0.0/8 refuse\n"
                                << "  do-daemonize: no\n"
                                << "  username: \"\"\n"
                                << "  chroot: \"\"\n"
                                << "  directory: \"" << folder << "\"\n"
                                << "  pidfile: \"" << folder << "/unbound.pid\"\n"
                                << "  logfile: \"" << folder << "/unbound.log\"\n"
                                << "  use-syslog: no\n"
                                << "  num-threads: 1\n"
                                << "  do-ip6: no\n"
                                << "  module-config: \"iterator\"\n"
                                << "  do-not-query-localhost: no\n"
                                << "remote-control:\n"
                                << "  control-enable: no\n"
                                << "forward-zone:\n"
                                << "  name: \".\"\n"
                                << "  forward-addr: 127.0.0.1@9\n";
          return std::vector<std::string>{"unbound", "-d", "-c", config};
        }) {}

  std::uint16_t port() const { return process_.port(); }

 private:
  LocalServerProcess process_;
};

}  // namespace quorvane::dnscheck::testing
