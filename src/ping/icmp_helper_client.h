#pragma once
// The program's side of the probe helper, the small program that alone may hold CAP_NET_RAW and does
// every probe that needs a raw socket. It is started when a probe first needs it and kept for later
// probes; when it ends (or dies), the probes it had in flight get "Network error." and the next probe
// starts a new one. It ends with the run time that owns this service (or with the program, whose end
// closes its input). While no probe is in flight nothing of it waits on the run time, so a run time
// that has no other work still runs out of it.
//
// One per execution context (an asio service), like the identifiers in flight.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>

#include <asio/any_io_executor.hpp>
#include <asio/awaitable.hpp>
#include <asio/execution_context.hpp>
#include <asio/ip/address.hpp>
#include <asio/strand.hpp>

#include "common/result.h"

namespace quorvane::ping {

// The helper of this build: below the running executable's folder, where the install puts it.
std::filesystem::path installed_icmp_helper();

class IcmpHelperClient : public asio::execution_context::service {
 public:
  using key_type = IcmpHelperClient;

  explicit IcmpHelperClient(asio::execution_context& context, std::filesystem::path helper = installed_icmp_helper());
  ~IcmpHelperClient() override;

  static IcmpHelperClient& of(const asio::any_io_executor& executor);

  // The whole probe of `peer` in the helper: the latency, or its error text.
  asio::awaitable<Result<std::int64_t>> probe(asio::ip::address peer);

  // The helper now running, if any (tests and the bench look at it).
  std::optional<int> helper_pid();

 private:
  struct Connection;
  using Strand = asio::strand<asio::any_io_executor>;

  void shutdown() override;
  Strand strand_for(const asio::any_io_executor& executor);
  asio::awaitable<Result<std::int64_t>> probe_on_strand(asio::ip::address peer);
  Result<std::shared_ptr<Connection>> connection(const Strand& strand);
  static asio::awaitable<void> read_answers(std::shared_ptr<Connection> connection);
  static asio::awaitable<void> write_requests(std::shared_ptr<Connection> connection);
  static void send(const Strand& strand, const std::shared_ptr<Connection>& connection, std::string line);

  const std::filesystem::path helper_;
  std::mutex mutex_;  // guards strand_ and connection_, which helper_pid() reads from any thread
  std::optional<Strand> strand_;
  std::shared_ptr<Connection> connection_;  // on the strand
  std::uint64_t last_id_ = 0;               // on the strand
};

}  // namespace quorvane::ping
