/*
 * Runs the helper's single-threaded loop. One coroutine reads the input and spawns an answer
 * coroutine for each request. Each answer appends its line to the shared outgoing_ buffer, and at
 * most one writer coroutine sends that buffer to the output. The counters in_flight_, writing_ and
 * input_ended_ decide when the end of the input may stop the loop, and the first stop sets the
 * code that serve_probes returns.
 */
#include "icmp_helper/probe_service.h"

#include <array>
#include <iostream>
#include <string>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/experimental/as_tuple.hpp>
#include <asio/posix/stream_descriptor.hpp>
#include <asio/use_awaitable.hpp>

#include "icmp_helper/request_reader.h"
#include "ping/address_parse.h"
#include "ping/echo_pinger.h"
#include "ping/identifiers_in_flight.h"
#include "ping/queued_lines.h"

namespace quorvane::icmp_helper {
namespace {

// Completions give an (error, size) pair instead of throwing, so the end of the input arrives as
// an error value.
constexpr auto kNoThrow = asio::experimental::as_tuple(asio::use_awaitable);
constexpr int kEndOfInput = 0;
constexpr int kOutputFailed = 1;
constexpr int kFault = 2;

class Service {
 public:
  Service(asio::io_context& io, RawClients& clients, int input, int output)
      : io_(io), clients_(clients), input_(io, input), output_(io, output) {}

  int run() {
    asio::co_spawn(io_, read_requests(), asio::detached);
    io_.run();
    return exit_code_;
  }

 private:
  // The first stop fixes the exit code; a later call, such as a failing writer after a fault,
  // leaves it alone.
  void stop(int exit_code) {
    if (io_.stopped()) return;
    exit_code_ = exit_code;
    io_.stop();  // probes still in flight are abandoned: nobody is left to take their answers
  }

  asio::awaitable<void> read_requests() {
    RequestReader reader;
    std::array<char, 4096> buffer;
    while (true) {
      const auto [error, size] = co_await input_.async_read_some(asio::buffer(buffer), kNoThrow);
      // Any read error, including the end of the input, ends reading; a line cut short turns this
      // into a fault.
      if (error) {
        if (const auto fault = reader.end()) co_return fail_with(*fault);
        input_ended_ = true;
        co_return stop_when_answered();
      }
      auto taken = reader.take(std::span<const char>(buffer.data(), size));
      in_flight_ += taken.requests.size();
      for (auto& request : taken.requests) asio::co_spawn(io_, answer(std::move(request)), asio::detached);
      if (taken.fault) co_return fail_with(*taken.fault);
    }
  }

  void fail_with(const std::string& fault) {
    std::cerr << "quorvane-icmp-helper: " << fault << '\n';
    stop(kFault);
  }

  asio::awaitable<void> answer(ping::ProbeRequest request) {
    // A text that does not parse is answered with this text without touching a socket. A family
    // whose raw socket failed to open is answered with that failure.
    Result<std::int64_t> outcome = fail("Invalid IP address");
    if (const auto peer = ping::parse_ip_address(request.address)) {
      Result<ping::IcmpClient>& client = peer->is_v4() ? clients_.v4 : clients_.v6;
      if (!client) {
        outcome = fail("io error: " + client.error());
      } else {
        const ping::HeldIdentifier identifier(ping::IdentifiersInFlight::of(io_.get_executor()));
        outcome = co_await ping::echo_latency(client.value(), *peer, identifier.value());
      }
    }
    outgoing_ += ping::answer_line({request.id, std::move(outcome)});
    --in_flight_;
    // Only one writer runs at a time. An answer that comes during a write leaves its line in
    // outgoing_ for the writer already running.
    if (!writing_) {
      writing_ = true;
      asio::co_spawn(io_, write_answers(), asio::detached);
    }
  }

  // At the end of the input the probes in flight still end and are answered (the program that
  // started the helper closes it only as it ends; someone at a pipe waits for the answers).
  void stop_when_answered() {
    // Example: the input ends with two probes in flight. Neither this call nor the first answer
    // stops the loop; the writer that finishes after the last answer sees zero in flight and stops
    // with 0.
    if (input_ended_ && in_flight_ == 0 && !writing_) stop(kEndOfInput);
  }

  asio::awaitable<void> write_answers() {
    const asio::error_code error = co_await ping::write_queued_lines(output_, outgoing_);
    writing_ = false;
    if (error) co_return stop(kOutputFailed);
    stop_when_answered();
  }

  asio::io_context& io_;
  RawClients& clients_;
  asio::posix::stream_descriptor input_;
  asio::posix::stream_descriptor output_;
  std::string outgoing_;
  bool writing_ = false;
  std::size_t in_flight_ = 0;
  bool input_ended_ = false;
  int exit_code_ = kEndOfInput;
};

}  // namespace

int serve_probes(asio::io_context& io, RawClients& clients, int input, int output) {
  return Service(io, clients, input, output).run();
}

}  // namespace quorvane::icmp_helper
