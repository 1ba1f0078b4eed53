// 1,000 pollution checks through the dispatcher against two dnsmasq instances on loopback, and dig in
// batch mode (one process) making the same 2,000 queries; prints the time per check, the time per pair
// of dig queries and their ratio. Every check builds its two resolvers afresh.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>

#include "bridge/command_dispatcher.h"
#include "bridge/reply_window.h"
#include "local_dnsmasq.h"
#include "test_files.h"

namespace {

using namespace quorvane;
using Clock = std::chrono::steady_clock;

// Each round makes this many checks, and the dig batch holds twice as many queries (one per
// server), so both totals are divided by kChecks to compare a check with a pair of queries.
constexpr int kChecks = 1000;
constexpr int kRounds = 3;

// Counts only successful replies that carry exactly one entry under both "public_response" and
// "system_response"; any other reply is printed to stderr and left uncounted, which makes
// run_checks report -1.
class CountingWindow : public ReplyWindow {
 public:
  void deliver(ReplyDelivery reply) override {
    if (reply.ok && reply.value.at("public_response").size() == 1 &&
        reply.value.at("system_response").size() == 1) {
      ++answered;
    } else {
      std::cerr << "unexpected reply: " << reply.value.dump() << '\n';
    }
  }
  int answered = 0;
};

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main() {
  // Each dnsmasq serves its own hosts file, which gives bench.test a different address on each
  // server.
  dnscheck::testing::TempFolder folder;
  dnscheck::testing::LocalDnsmasq public_server(folder.write("public-hosts", "192.0.2.1 bench.test\n"),
                                                folder.path("public.pid"));
  dnscheck::testing::LocalDnsmasq system_server(folder.write("system-hosts", "198.51.100.1 bench.test\n"),
                                                folder.path("system.pid"));

  CommandEnvironment environment;
  environment.dns_check.public_config =
      dnscheck::trusted_preset({{asio::ip::make_address("127.0.0.1"), public_server.port()}});
  // resolv.conf names only the loopback address; the system server's port comes separately from
  // system_port.
  environment.dns_check.system_source.resolv_conf_path =
      folder.write("resolv.conf", "nameserver 127.0.0.1\n");
  environment.dns_check.system_port = system_server.port();
  // This hosts file lists only localhost names, so bench.test has no entry in it.
  environment.dns_check.hosts_path = folder.write("hosts", "127.0.0.1 localhost\n::1 localhost\n");

  // One window takes every reply; run_checks resets its count at the start of each round.
  const auto window = std::make_shared<CountingWindow>();
  auto run_checks = [&] {
    window->answered = 0;
    const auto start = Clock::now();
    for (int i = 0; i < kChecks; ++i) {
      CommandRequest request;
      request.window = window;
      request.command = "check_dns_pollution";
      request.arguments = {{"domain", "bench.test"}};
      request.success_id = 1;
      request.failure_id = 2;
      dispatch_command(std::move(request), environment);
    }
    // The count is read right after the dispatch loop, so a reply delivered after this point would
    // not be counted.
    const double seconds = seconds_since(start);
    // -1 marks a round where any reply was missing or unexpected.
    return window->answered == kChecks ? seconds : -1.0;
  };

  // The same queries for dig: A for bench.test from each server in turn, no EDNS, like the checks.
  const std::string batch = folder.path("dig-batch");
  {
    // The stream closes at the end of this block, so the batch file is complete before dig reads
    // it.
    std::ofstream out(batch);
    for (int i = 0; i < kChecks; ++i) {
      out << "@127.0.0.1 -p " << public_server.port() << " bench.test A\n";
      out << "@127.0.0.1 -p " << system_server.port() << " bench.test A\n";
    }
  }
  const std::string dig_output = folder.path("dig-output");
  // +short prints only the answer data, one line for each A record, so a full run gives 2 *
  // kChecks non-empty lines.
  const std::string command =
      "dig +noedns +nocookie +tries=1 +time=2 +short -f " + batch + " > " + dig_output;
  auto run_dig = [&] {
    const auto start = Clock::now();
    // The time includes starting the shell and dig once for the whole batch.
    const int status = std::system(command.c_str());
    const double seconds = seconds_since(start);
    std::ifstream answers(dig_output);
    int answer_lines = 0;
    for (std::string line; std::getline(answers, line);) answer_lines += line.empty() ? 0 : 1;
    return status == 0 && answer_lines == 2 * kChecks ? seconds : -1.0;
  };

  // Alternating rounds, the fastest of each side counted: the machine may be busy with other work.
  double best_checks = 1e9;
  double best_dig = 1e9;
  for (int round = 1; round <= kRounds; ++round) {
    const double checks = run_checks();
    const double dig = run_dig();
    // The first failed round ends the bench with status 1.
    if (checks < 0 || dig < 0) {
      std::cerr << (checks < 0 ? "a check failed\n" : "dig failed\n");
      return 1;
    }
    std::printf("round %d: %d checks %.3f s, dig -f %d queries %.3f s\n", round, kChecks, checks, 2 * kChecks,
                dig);
    best_checks = std::min(best_checks, checks);
    best_dig = std::min(best_dig, dig);
  }
  // For example, a best round of 0.5 s over 1000 checks gives 500 us per check.
  const double per_check_us = best_checks / kChecks * 1e6;
  // 2000 queries taking 0.4 s give 400 us per pair, since each pair is one check's worth of
  // queries.
  const double per_pair_us = best_dig / kChecks * 1e6;
  std::printf("per check through the dispatcher: %.1f us\n", per_check_us);
  std::printf("per pair of dig queries:          %.1f us\n", per_pair_us);
  // With the figures above, 500 / 400 prints 1.25.
  std::printf("ratio check / dig pair: %.2f (goal: at most 1.50)\n", per_check_us / per_pair_us);
  return 0;
}
