#pragma once
// A scriptable name server for the tests: UDP and TCP on a loopback address, ports chosen by the system,
// answering each query as the script says and counting what it got.

#include <asio/io_context.hpp>
#include <asio/ip/address.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/ip/udp.hpp>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "dnscheck/resolver_config.h"

namespace quorvane::dnscheck::testing {

struct FakeQuery {
  std::string name;  // lower case, labels joined by "."; "" for the root
  std::uint16_t type = 0;
  Transport transport = Transport::udp;
};

struct FakeRecord {
  std::string owner;
  std::uint16_t type = 1;  // 1 A, 5 CNAME, 28 AAAA, anything else as opaque data
  std::string value;       // address text, CNAME target, or raw data
  std::uint32_t ttl = 60;
};

struct FakeReply {
  enum class Kind { answer, silence, garbage } kind = Kind::answer;
  std::uint8_t rcode = 0;
  bool truncated = false;
  std::vector<FakeRecord> answers;
  // When set, the reply's question names this instead of the query's name (its type stays the query's
  // unless `question_type` is set too).
  std::string question_name = {};
  std::uint16_t question_type = 0;
  // No question section at all (QDCOUNT 0), as some servers refuse.
  bool question_left_out = false;
  // A second reply to the same query, sent right after this one.
  std::shared_ptr<const FakeReply> then = {};

  FakeReply about(std::string name, std::uint16_t type = 0) const {
    FakeReply changed = *this;
    changed.question_name = std::move(name);
    changed.question_type = type;
    return changed;
  }
  FakeReply without_question() const {
    FakeReply changed = *this;
    changed.question_left_out = true;
    return changed;
  }
  FakeReply followed_by(FakeReply next) const {
    FakeReply first = *this;
    first.then = std::make_shared<const FakeReply>(std::move(next));
    return first;
  }

  static FakeReply records(std::vector<FakeRecord> answers) {
    return {Kind::answer, 0, false, std::move(answers)};
  }
  static FakeReply code(std::uint8_t rcode) { return {Kind::answer, rcode, false, {}}; }
  static FakeReply silence() { return {Kind::silence, 0, false, {}}; }
  static FakeReply garbage() { return {Kind::garbage, 0, false, {}}; }
  static FakeReply truncation() { return {Kind::answer, 0, true, {}}; }
};

using FakeScript = std::function<FakeReply(const FakeQuery&)>;

class FakeNameServer {
 public:
  FakeNameServer(const std::string& loopback_address, FakeScript script)
      : FakeNameServer(loopback_address, 0, std::move(script)) {}
  // On a given port (0: one the system chooses), for servers that must share one.
  FakeNameServer(const std::string& loopback_address, std::uint16_t port, FakeScript script);
  ~FakeNameServer();
  FakeNameServer(const FakeNameServer&) = delete;
  FakeNameServer& operator=(const FakeNameServer&) = delete;

  NameServerEntry udp(bool trusted) const { return {address_, udp_port_, Transport::udp, trusted}; }
  NameServerEntry tcp(bool trusted) const { return {address_, tcp_port_, Transport::tcp, trusted}; }
  int udp_queries() const { return udp_queries_; }
  int tcp_queries() const { return tcp_queries_; }
  int queries() const { return udp_queries_ + tcp_queries_; }
  std::vector<FakeQuery> log() const;

 private:
  // The messages that answer `query`, in the order sent; none for silence.
  std::vector<std::vector<std::uint8_t>> respond(const std::vector<std::uint8_t>& query, Transport transport);
  void serve_udp();
  void serve_tcp();

  asio::ip::address address_;
  FakeScript script_;
  asio::io_context io_;
  asio::ip::udp::socket udp_socket_;
  asio::ip::tcp::acceptor acceptor_;
  std::uint16_t udp_port_ = 0;
  std::uint16_t tcp_port_ = 0;
  std::atomic<int> udp_queries_{0};
  std::atomic<int> tcp_queries_{0};
  mutable std::mutex log_lock_;
  std::vector<FakeQuery> log_;
  std::thread thread_;
};

}  // namespace quorvane::dnscheck::testing
