#pragma once
// A real name server as a child process on a loopback address, for tests and benchmarks: started on the
// port asked for, or on one that is free for both UDP and TCP; awaited until it accepts a TCP connection;
// stopped with its owner.

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/ip/udp.hpp>
#include <chrono>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace quorvane::dnscheck::testing {

// Where a server listens; port 0 lets the fixture choose one.
struct ListenOn {
  std::string address = "127.0.0.1";
  std::uint16_t port = 0;
};

class LocalServerProcess {
 public:
  using CommandLine = std::function<std::vector<std::string>(std::uint16_t port)>;

  LocalServerProcess(const std::string& program, ListenOn listen, const CommandLine& command_line)
      : address_(asio::ip::make_address(listen.address)) {
    const int tries = listen.port == 0 ? 20 : 1;
    for (int i = 0; i < tries && pid_ <= 0; ++i) {
      port_ = listen.port == 0 ? free_port() : listen.port;
      auto args = command_line(port_);
      std::vector<char*> argv;
      for (auto& arg : args) argv.push_back(arg.data());
      argv.push_back(nullptr);
      pid_t pid = 0;
      if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) break;
      if (wait_until_listening(pid)) {
        pid_ = pid;
      } else {
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
      }
    }
    if (pid_ <= 0) throw std::runtime_error(program + " did not start");
  }
  ~LocalServerProcess() {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  LocalServerProcess(const LocalServerProcess&) = delete;
  LocalServerProcess& operator=(const LocalServerProcess&) = delete;

  std::uint16_t port() const { return port_; }

 private:
  std::uint16_t free_port() const {
    asio::io_context io;
    for (;;) {
      asio::ip::udp::socket udp(io, {address_, 0});
      asio::ip::tcp::acceptor tcp(io);
      asio::error_code error;
      tcp.open(address_.is_v4() ? asio::ip::tcp::v4() : asio::ip::tcp::v6());
      tcp.bind({address_, udp.local_endpoint().port()}, error);
      if (!error) return udp.local_endpoint().port();
    }
  }

  // The servers open their TCP listener with their UDP socket; an accepted connection means it is up.
  bool wait_until_listening(pid_t pid) const {
    asio::io_context io;
    for (int i = 0; i < 200; ++i) {
      if (::waitpid(pid, nullptr, WNOHANG) == pid) return false;  // it gave up (port taken)
      asio::ip::tcp::socket probe(io);
      asio::error_code error;
      probe.connect({address_, port_}, error);
      if (!error) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return false;
  }

  asio::ip::address address_;
  pid_t pid_ = 0;
  std::uint16_t port_ = 0;
};

}  // namespace quorvane::dnscheck::testing
