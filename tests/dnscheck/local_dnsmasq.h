#pragma once
// dnsmasq as a real name server on loopback for tests and benchmarks: its own hosts file, no
// /etc/resolv.conf, no /etc/hosts, no upstream; names under "test." that it does not list are NXDOMAIN.

#include <cstdint>
#include <string>
#include <vector>

#include "local_server_process.h"

namespace quorvane::dnscheck::testing {

class LocalDnsmasq {
 public:
  // `hosts_file` in hosts-file format; `extra` more dnsmasq options, such as "--cname=a.test,b.test".
  LocalDnsmasq(const std::string& hosts_file, const std::string& pid_file,
               std::vector<std::string> extra = {}, ListenOn listen = {})
      : process_("dnsmasq", listen, [&](std::uint16_t port) {
          std::vector<std::string> args{"dnsmasq",
                                        "--keep-in-foreground",
                                        "--conf-file=/dev/null",
                                        "--no-resolv",
                                        "--no-hosts",
                                        "--addn-hosts=" + hosts_file,
                                        "--local=/test/",
                                        "--listen-address=" + listen.address,
                                        "--bind-interfaces",
                                        "--port=" + std::to_string(port),
                                        "--pid-file=" + pid_file,
                                        "--user=root",
                                        "--log-facility=/dev/null"};
          args.insert(args.end(), extra.begin(), extra.end());
          return args;
        }) {}

  std::uint16_t port() const { return process_.port(); }

 private:
  LocalServerProcess process_;
};

}  // namespace quorvane::dnscheck::testing
