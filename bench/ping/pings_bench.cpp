// 1,000 sequential probes of 127.0.0.1 through command_dispatcher, against iputils
// `ping -c 1000 -i 0 -q 127.0.0.1`: the wall time of each and their ratio, and the median round trip
// each reports. Every probe of ours opens and closes its own socket; iputils keeps one.

#include <stdio.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <asio/co_spawn.hpp>
#include <asio/detached.hpp>
#include <asio/io_context.hpp>

#include "bridge/command_dispatcher.h"
#include "bridge/reply_window.h"
#include "ping/icmp_client.h"
#include "ping/pings.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kProbes = 1000;
constexpr const char* kTarget = "127.0.0.1";

class WaitingWindow : public quorvane::ReplyWindow {
 public:
  void deliver(quorvane::ReplyDelivery reply) override {
    const std::lock_guard lock(mutex_);
    reply_ = std::move(reply);
    arrived_.notify_one();
  }
  quorvane::ReplyDelivery wait() {
    std::unique_lock lock(mutex_);
    arrived_.wait(lock, [this] { return reply_.has_value(); });
    return std::move(*reply_);
  }

 private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::optional<quorvane::ReplyDelivery> reply_;
};

// One "pings" call as the page makes it; the reply's value and the call's wall time.
std::optional<std::int64_t> dispatch_pings(double& microseconds) {
  auto window = std::make_shared<WaitingWindow>();
  quorvane::CommandRequest request;
  request.window = window;
  request.command = "pings";
  request.arguments = {{"address", kTarget}};
  request.success_id = 1;
  request.failure_id = 2;
  const auto start = Clock::now();
  quorvane::command_dispatcher(std::move(request));
  const quorvane::ReplyDelivery reply = window->wait();
  microseconds = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
  if (!reply.ok) {
    std::cerr << "pings failed: " << reply.value.dump() << '\n';
    return std::nullopt;
  }
  return reply.value.get<std::int64_t>();
}

// The same probes awaited straight on a one-thread executor: the probe's own cost, without the
// run time's hand-offs between worker threads.
asio::awaitable<void> probe_in_a_row(int count, bool* all_answered) {
  for (int i = 0; i < count; ++i) {
    if (!(co_await quorvane::pings(kTarget)).ok()) co_return;
  }
  *all_answered = true;
}

double probes_on_one_thread() {
  asio::io_context io;
  bool all_answered = false;
  asio::co_spawn(io, probe_in_a_row(kProbes, &all_answered), asio::detached);
  const auto start = Clock::now();
  io.run();
  const double wall = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  return all_answered ? wall : -1;
}

// The socket kind this user is granted, which the cost of each probe depends on.
const char* socket_kind() {
  asio::io_context io;
  auto client = quorvane::ping::IcmpClient::open(io.get_executor(), quorvane::ping::IcmpFamily::v4, 0);
  if (!client) return "no";
  return client.value().kind() == quorvane::platform::IcmpSocketKind::datagram ? "datagram (ping)" : "raw";
}

// Voluntary and forced context switches of all the process's threads so far.
long context_switches() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_nvcsw + usage.ru_nivcsw;
}

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// Runs the command; its standard output, or nullopt when it did not end with status 0.
std::optional<std::string> run(const std::string& command) {
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return std::nullopt;
  std::string out;
  char buffer[4096];
  for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  if (pclose(pipe) != 0) return std::nullopt;
  return out;
}

// The "time=X ms" of every reply line, in microseconds.
std::vector<double> reply_times(const std::string& output) {
  std::vector<double> times;
  for (std::size_t at = output.find("time="); at != std::string::npos; at = output.find("time=", at + 5)) {
    times.push_back(std::strtod(output.c_str() + at + 5, nullptr) * 1000.0);
  }
  return times;
}

}  // namespace

int main() {
  double ignored = 0;
  if (!dispatch_pings(ignored)) return 1;  // the run time starts on first use; not part of the count

  std::vector<double> call_times;
  std::vector<double> reported;
  const long switches_before = context_switches();
  const auto ours_start = Clock::now();
  for (int i = 0; i < kProbes; ++i) {
    double microseconds = 0;
    const auto milliseconds = dispatch_pings(microseconds);
    if (!milliseconds) return 1;
    call_times.push_back(microseconds);
    reported.push_back(static_cast<double>(*milliseconds) * 1000.0);
  }
  const double ours = std::chrono::duration<double, std::milli>(Clock::now() - ours_start).count();
  const double switches = static_cast<double>(context_switches() - switches_before) / kProbes;

  const double one_thread = probes_on_one_thread();
  if (one_thread < 0) return 1;

  const std::string ping = "ping -c " + std::to_string(kProbes) + " -i 0";
  const auto theirs_start = Clock::now();
  if (!run(ping + " -q " + kTarget + " 2>&1")) {
    std::cerr << "iputils ping failed (it needs a raw socket or ping_group_range)\n";
    return 1;
  }
  const double theirs = std::chrono::duration<double, std::milli>(Clock::now() - theirs_start).count();
  // A second run without -q prints each reply's time for the median; it is not timed.
  const auto listed = run(ping + " " + kTarget + " 2>&1");
  const std::vector<double> their_times = listed ? reply_times(*listed) : std::vector<double>{};

  std::printf("%d sequential echo probes of %s\n", kProbes, kTarget);
  std::printf(
      "  quorvane pings, dispatcher + run time : %8.1f ms wall, %6.1f us per probe, median call %6.1f us, "
      "median reported %.0f us\n",
      ours, ours * 1000.0 / kProbes, median(call_times), median(reported));
  std::printf("    (%.1f context switches per probe, all threads of the process; %s sockets)\n", switches,
              socket_kind());
  std::printf("  quorvane pings, one-thread executor   : %8.1f ms wall, %6.1f us per probe\n", one_thread,
              one_thread * 1000.0 / kProbes);
  std::printf(
      "  iputils ping -c %d -i 0 -q           : %8.1f ms wall, %6.1f us per probe, median reported %.1f us\n",
      kProbes, theirs, theirs * 1000.0 / kProbes, median(their_times));
  std::printf(
      "  ratio per probe, quorvane / iputils: %.2f through the dispatcher, %.2f on one thread (goal: at most "
      "2)\n",
      ours / theirs, one_thread / theirs);
  return 0;
}
