// Sequential probes of 127.0.0.1 through command_dispatcher, against iputils `ping -c 1000 -i 0 -q`:
// per probe, the wall time and the CPU time (user + system, all threads of the process, and the probe
// helper's where it does the raw probes), over a few rounds because other work on the machine moves
// both; then 1,000 probes at once through the dispatcher, CPU time per probe. iputils' start-up (its
// process, its socket) is taken out as `-c 1000` minus `-c 1`; every ping-socket probe of ours opens and
// closes its own socket, iputils keeps one, and so does the helper. The socket kind is whatever this
// user is granted (bench/ping/run measures both).

#include <fcntl.h>
#include <spawn.h>
#include <time.h>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/wait.h>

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
#include <asio/execution/context.hpp>
#include <asio/io_context.hpp>
#include <asio/query.hpp>

#include "bridge/async_runtime.h"
#include "bridge/command_dispatcher.h"
#include "bridge/reply_window.h"
#include "ping/icmp_client.h"
#include "ping/icmp_helper_client.h"
#include "ping/pings.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kProbes = 1000;
constexpr int kRounds = 5;
constexpr const char* kTarget = "127.0.0.1";

// Wall and CPU time of one run, in microseconds.
struct Cost {
  double wall = 0;
  double cpu = 0;
};

double cpu_microseconds(const rusage& usage) {
  const auto us = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_usec); };
  return us(usage.ru_utime) + us(usage.ru_stime);
}

double own_cpu_microseconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return cpu_microseconds(usage);
}

// CPU time of the probe helper that serves the executor's raw probes, 0 while none runs. (It lives on,
// so the children's usage would not show it; its CPU clock does, to the nanosecond.)
double helper_cpu_microseconds(const asio::any_io_executor& executor) {
  const auto pid = quorvane::ping::IcmpHelperClient::of(executor).helper_pid();
  clockid_t clock{};
  timespec used{};
  if (!pid || clock_getcpuclockid(*pid, &clock) != 0 || clock_gettime(clock, &used) != 0) return 0;
  return static_cast<double>(used.tv_sec) * 1e6 + static_cast<double>(used.tv_nsec) / 1e3;
}

// Measures `work` on this process and the probe helper of the shell's run time: wall and CPU time.
template <typename Work>
Cost measured(Work&& work) {
  const double cpu_before = own_cpu_microseconds() + helper_cpu_microseconds(quorvane::probe_runtime());
  const auto start = Clock::now();
  if (!work()) return {-1, -1};
  const double cpu_after = own_cpu_microseconds() + helper_cpu_microseconds(quorvane::probe_runtime());
  return {std::chrono::duration<double, std::micro>(Clock::now() - start).count(), cpu_after - cpu_before};
}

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

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// Dispatches one "pings" call as the page makes it; its reply comes to the window handed back.
std::shared_ptr<WaitingWindow> start_pings() {
  auto window = std::make_shared<WaitingWindow>();
  quorvane::CommandRequest request;
  request.window = window;
  request.command = "pings";
  request.arguments = {{"address", kTarget}};
  request.success_id = 1;
  request.failure_id = 2;
  quorvane::command_dispatcher(std::move(request));
  return window;
}

// One "pings" call; the reply's value and the call's wall time.
std::optional<std::int64_t> dispatch_pings(double& microseconds) {
  const auto start = Clock::now();
  const quorvane::ReplyDelivery reply = start_pings()->wait();
  microseconds = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
  if (!reply.ok) {
    std::cerr << "pings failed: " << reply.value.dump() << '\n';
    return std::nullopt;
  }
  return reply.value.get<std::int64_t>();
}

// The same probes awaited straight on a one-thread executor: the probe's own cost, without the
// run time's hand-offs between threads.
asio::awaitable<void> probe_in_a_row(int count, bool* all_answered) {
  for (int i = 0; i < count; ++i) {
    if (!(co_await quorvane::pings(kTarget)).ok()) co_return;
  }
  *all_answered = true;
}

// The helper of this executor ends with it, so its CPU time is read before: `helper_cpu`, from its start.
bool probes_on_one_thread(double& helper_cpu) {
  asio::io_context io;
  asio::make_service<quorvane::ping::IcmpHelperClient>(io, QUORVANE_ICMP_HELPER);
  bool all_answered = false;
  asio::co_spawn(io, probe_in_a_row(kProbes, &all_answered), asio::detached);
  io.run();
  helper_cpu = helper_cpu_microseconds(io.get_executor());
  return all_answered;
}

// kProbes calls at once, as many rows' probes in flight together; true when every one had a figure.
bool probes_at_once() {
  std::vector<std::shared_ptr<WaitingWindow>> windows;
  for (int i = 0; i < kProbes; ++i) windows.push_back(start_pings());
  bool all = true;
  for (const auto& window : windows) {
    const auto reply = window->wait();
    if (!reply.ok && all) std::cerr << "pings at once failed: " << reply.value.dump() << '\n';
    all = all && reply.ok;
  }
  return all;
}

// One run of iputils ping with `count` requests, its output dropped: wall time from start to exit and
// the child's CPU time.
std::optional<Cost> iputils_run(int count) {
  const std::string counted = std::to_string(count);
  const char* argv[] = {"ping", "-c", counted.c_str(), "-i", "0", "-q", kTarget, nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const auto start = Clock::now();
  pid_t child = 0;
  const int spawned = posix_spawnp(&child, "ping", &actions, nullptr, const_cast<char**>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return std::nullopt;
  int status = 0;
  rusage usage{};
  if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return std::nullopt;
  }
  return Cost{std::chrono::duration<double, std::micro>(Clock::now() - start).count(), cpu_microseconds(usage)};
}

// The socket kind this user is granted, which the cost of each probe depends on.
const char* socket_kind() {
  asio::io_context io;
  auto client = quorvane::ping::IcmpClient::open_ping(io.get_executor(), quorvane::ping::IcmpFamily::v4,
                                                    [] { return std::optional<std::uint16_t>(); });
  if (!client) return "no";
  return client.value() ? "datagram (ping)" : "raw, in the probe helper";
}

// iputils with one request, the median of a few runs: its start-up moves more from run to run than
// the thousand requests after it take.
std::optional<Cost> iputils_start_up() {
  std::vector<double> wall;
  std::vector<double> cpu;
  for (int i = 0; i < 5; ++i) {
    const auto run = iputils_run(1);
    if (!run) return std::nullopt;
    wall.push_back(run->wall);
    cpu.push_back(run->cpu);
  }
  return Cost{median(wall), median(cpu)};
}

// Voluntary and forced context switches of all the process's threads so far.
long context_switches() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_nvcsw + usage.ru_nivcsw;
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

// "min-max (median)" of per-probe figures.
std::string spread(const std::vector<double>& values) {
  char text[64];
  std::snprintf(text, sizeof text, "%6.1f-%6.1f (%6.1f)", *std::min_element(values.begin(), values.end()),
                *std::max_element(values.begin(), values.end()), median(values));
  return text;
}

struct Series {
  std::vector<double> wall;
  std::vector<double> cpu;
  void add(const Cost& total, double probes) {
    wall.push_back(total.wall / probes);
    cpu.push_back(total.cpu / probes);
  }
};

std::vector<double> ratios(const std::vector<double>& ours, const std::vector<double>& theirs) {
  std::vector<double> result;
  for (std::size_t i = 0; i < ours.size(); ++i) result.push_back(ours[i] / theirs[i]);
  return result;
}

std::string ratio_spread(const std::vector<double>& values) {
  char text[64];
  std::snprintf(text, sizeof text, "%.2f-%.2f (%.2f)", *std::min_element(values.begin(), values.end()),
                *std::max_element(values.begin(), values.end()), median(values));
  return text;
}

}  // namespace

int main() {
  // Raw probes go to the build's helper (the bench is not where the program finds it).
  asio::make_service<quorvane::ping::IcmpHelperClient>(
      asio::query(quorvane::probe_runtime(), asio::execution::context), QUORVANE_ICMP_HELPER);
  double ignored = 0;
  if (!dispatch_pings(ignored)) return 1;  // the run time starts on first use; not part of the count
  if (!iputils_run(1)) {
    std::cerr << "iputils ping failed (it needs a raw socket or ping_group_range)\n";
    return 1;
  }

  Series dispatched, one_thread, at_once, iputils, iputils_whole;
  std::vector<double> call_times;
  std::vector<double> reported;
  long switches = 0;
  for (int round = 0; round < kRounds; ++round) {
    const long switches_before = context_switches();
    const Cost ours = measured([&] {
      for (int i = 0; i < kProbes; ++i) {
        double microseconds = 0;
        const auto milliseconds = dispatch_pings(microseconds);
        if (!milliseconds) return false;
        call_times.push_back(microseconds);
        reported.push_back(static_cast<double>(*milliseconds) * 1000.0);
      }
      return true;
    });
    if (ours.wall < 0) return 1;
    switches += context_switches() - switches_before;
    dispatched.add(ours, kProbes);
    double helper_cpu = 0;
    Cost alone = measured([&] { return probes_on_one_thread(helper_cpu); });
    if (alone.wall < 0) return 1;
    alone.cpu += helper_cpu;
    one_thread.add(alone, kProbes);
    const Cost together = measured(probes_at_once);
    if (together.wall < 0) return 1;
    at_once.add(together, kProbes);
    const auto whole = iputils_run(kProbes);
    const auto start_up = iputils_start_up();
    if (!whole || !start_up) return 1;
    iputils.add({whole->wall - start_up->wall, whole->cpu - start_up->cpu}, kProbes - 1);
    iputils_whole.add(*whole, kProbes);
  }

  // A listed run prints each reply's time for the median; it is not timed.
  const auto listed = run("ping -c " + std::to_string(kProbes) + " -i 0 " + kTarget + " 2>&1");
  const std::vector<double> their_times = listed ? reply_times(*listed) : std::vector<double>{};

  std::printf("%d sequential echo probes of %s, %d rounds, %s sockets\n", kProbes, kTarget, kRounds, socket_kind());
  std::printf("  per probe, min-max over the rounds (median), in us:  %-24s %s\n", "wall", "cpu (user + system)");
  std::printf("  quorvane pings, dispatcher + run time      : %s  %s\n", spread(dispatched.wall).c_str(),
              spread(dispatched.cpu).c_str());
  std::printf("  quorvane pings, one-thread executor        : %s  %s\n", spread(one_thread.wall).c_str(),
              spread(one_thread.cpu).c_str());
  std::printf("  quorvane pings, %d at once, dispatcher   : %s  %s\n", kProbes, spread(at_once.wall).c_str(),
              spread(at_once.cpu).c_str());
  std::printf("  iputils ping -c %d -i 0, less -c 1       : %s  %s\n", kProbes, spread(iputils.wall).c_str(),
              spread(iputils.cpu).c_str());
  std::printf("  iputils ping -c %d -i 0, start-up counted: %s  %s\n", kProbes, spread(iputils_whole.wall).c_str(),
              spread(iputils_whole.cpu).c_str());
  std::printf("  ratio quorvane (dispatcher) / iputils less start-up: wall %s, cpu %s\n",
              ratio_spread(ratios(dispatched.wall, iputils.wall)).c_str(),
              ratio_spread(ratios(dispatched.cpu, iputils.cpu)).c_str());
  std::printf("    one-thread executor:                             wall %s, cpu %s\n",
              ratio_spread(ratios(one_thread.wall, iputils.wall)).c_str(),
              ratio_spread(ratios(one_thread.cpu, iputils.cpu)).c_str());
  std::printf("    as it used to be taken (start-up counted, wall) : %s through the dispatcher (goal: at most 2)\n",
              ratio_spread(ratios(dispatched.wall, iputils_whole.wall)).c_str());
  std::printf("  median call through the dispatcher %.1f us; median reported: quorvane %.0f us, iputils %.1f us\n",
              median(call_times), median(reported), median(their_times));
  std::printf("  %.1f context switches per probe through the dispatcher, all threads of the process\n",
              static_cast<double>(switches) / (kProbes * kRounds));
  std::printf("cpu per probe through the dispatcher, median: %.1f us\n", median(dispatched.cpu));
  std::printf("cpu per probe, %d at once through the dispatcher, median: %.1f us\n", kProbes, median(at_once.cpu));
  return 0;
}
