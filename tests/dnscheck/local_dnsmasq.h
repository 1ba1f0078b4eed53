#pragma once
// dnsmasq as a real name server on loopback for tests and benchmarks: its own hosts file, no
// /etc/resolv.conf, no /etc/hosts, no upstream; names under "test." that it does not list are NXDOMAIN.

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <asio/connect.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/ip/udp.hpp>
#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace quorvane::dnscheck::testing {

class LocalDnsmasq {
 public:
  // `hosts_file` in hosts-file format; `extra` more dnsmasq options, such as "--cname=a.test,b.test".
  LocalDnsmasq(const std::string& hosts_file, const std::string& pid_file,
               std::vector<std::string> extra = {}) {
    for (int tries = 0; tries < 20 && pid_ <= 0; ++tries) {
      port_ = free_port();
      std::vector<std::string> args{"dnsmasq",
                                    "--keep-in-foreground",
                                    "--conf-file=/dev/null",
                                    "--no-resolv",
                                    "--no-hosts",
                                    "--addn-hosts=" + hosts_file,
                                    "--local=/test/",
                                    "--listen-address=127.0.0.1",
                                    "--bind-interfaces",
                                    "--port=" + std::to_string(port_),
                                    "--pid-file=" + pid_file,
                                    "--user=root",
                                    "--log-facility=/dev/null"};
      args.insert(args.end(), extra.begin(), extra.end());
      std::vector<char*> argv;
      for (auto& arg : args) argv.push_back(arg.data());
      argv.push_back(nullptr);
      pid_t pid = 0;
      if (posix_spawnp(&pid, "dnsmasq", nullptr, nullptr, argv.data(), environ) != 0) break;
      if (wait_until_listening(pid)) {
        pid_ = pid;
      } else {
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
      }
    }
    if (pid_ <= 0) throw std::runtime_error("dnsmasq did not start");
  }
  ~LocalDnsmasq() {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  LocalDnsmasq(const LocalDnsmasq&) = delete;
  LocalDnsmasq& operator=(const LocalDnsmasq&) = delete;

  std::uint16_t port() const { return port_; }

 private:
  static std::uint16_t free_port() {
    asio::io_context io;
    for (;;) {
      asio::ip::udp::socket udp(io, {asio::ip::make_address("127.0.0.1"), 0});
      asio::ip::tcp::acceptor tcp(io);
      asio::error_code error;
      tcp.open(asio::ip::tcp::v4());
      tcp.bind({asio::ip::make_address("127.0.0.1"), udp.local_endpoint().port()}, error);
      if (!error) return udp.local_endpoint().port();
    }
  }

  // dnsmasq opens its TCP listener with its UDP socket; an accepted connection means it is up.
  bool wait_until_listening(pid_t pid) const {
    asio::io_context io;
    for (int i = 0; i < 200; ++i) {
      if (::waitpid(pid, nullptr, WNOHANG) == pid) return false;  // it gave up (port taken)
      asio::ip::tcp::socket probe(io);
      asio::error_code error;
      probe.connect({asio::ip::make_address("127.0.0.1"), port_}, error);
      if (!error) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return false;
  }

  pid_t pid_ = 0;
  std::uint16_t port_ = 0;
};

}  // namespace quorvane::dnscheck::testing
